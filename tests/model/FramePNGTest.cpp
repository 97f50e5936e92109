#include "ModelTestSupport.h"

#include "engine/Probe.h"
#include "store/DisplayName.h"
#include "store/Loc.h"
#include "support/Fixtures.h"
#include "support/FrameNumbers.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <filesystem>
#include <thread>

using namespace modeltest;

namespace {

class FramePNG : public ModelTest {
protected:
    // Lists a copy of the fixture under `name` and makes it current.
    void importCopy(const std::string& fixtureName, const QString& name)
    {
        const std::string source = testsupport::fixture(fixtureName);
        const std::filesystem::path copy = testsupport::freshFolder("clips") / name.toStdString();
        std::filesystem::copy_file(source, copy);
        add({SourceItem(QString::fromStdString(copy.string()), Probe::info(copy.string()))});
    }

    // Saves the frame at the playhead and waits for the status line.
    QString save()
    {
        QSignalSpy status(state.get(), &AppState::statusWillChange);
        state->saveFrameAsPNG();
        if (!status.wait(20'000))
            return {};
        return status.last().at(0).toString();
    }

    static QString desktop() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }
};

TEST_F(FramePNG, NamedAfterTheSourceAndTimecodeAndShowsThatFrame)
{
    importCopy("framenumbers.mp4", QStringLiteral("clip.mov"));
    QDir(desktop()).removeRecursively();
    state->setPlayhead(1.0 + 5.0 / 25.0);
    EXPECT_EQ(save(), QStringLiteral("已保存截图：clip_00-00-01-05.png"));
    const QString path = QDir(desktop()).filePath(QStringLiteral("clip_00-00-01-05.png"));
    const QImage image(path);
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    EXPECT_EQ(image.size(), QSize(320, 240));
    EXPECT_EQ(testsupport::frameNumberOf(image), 30) << testsupport::keepForInspection(image, "png-frame30").toStdString();

    // A second save never replaces the first.
    const QByteArray first = [&path] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_EQ(save(), QStringLiteral("已保存截图：clip_00-00-01-05-2.png"));
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), first);
    EXPECT_TRUE(QFile::exists(QDir(desktop()).filePath(QStringLiteral("clip_00-00-01-05-2.png"))));
}

TEST_F(FramePNG, SavesRacingForOneNameEachGetTheirOwnFile)
{
    importCopy("framenumbers.mp4", QStringLiteral("clip.mov"));
    QDir(desktop()).removeRecursively();
    const SourceItem item = state->sources().front();
    // Two writers, four saves each, of the same frame under the same name:
    // every save that reports a name has that file to itself.
    constexpr int kSaves = 4;
    std::vector<std::optional<QString>> names(2 * kSaves);
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kSaves; ++i)
                names[w * kSaves + i] = AppState::writeFramePNG(item.url(), item.frameGrid(), 1.0, desktop(),
                                                                QStringLiteral("race.png"));
        });
    for (std::thread& writer : writers)
        writer.join();
    QSet<QString> distinct;
    for (const std::optional<QString>& name : names) {
        ASSERT_TRUE(name.has_value());
        distinct.insert(*name);
    }
    EXPECT_EQ(distinct.size(), 2 * kSaves);
    const QStringList files = QDir(desktop()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files.size(), 2 * kSaves) << files.join(QLatin1Char(' ')).toStdString();
    for (const QString& name : distinct)
        EXPECT_EQ(testsupport::frameNumberOf(QImage(QDir(desktop()).filePath(name))), 25) << name.toStdString();
}

TEST_F(FramePNG, NtscFramesAreTheFramesTheirTimecodesName)
{
    // Frame times stored at 1/600 s: frame 25 starts at 0.835 s, after its
    // place on the 30000/1001 grid (0.8342 s).
    // The probe tells the rate, though the shortest frame lasts exactly 1/30 s.
    importCopy("framenumbers-ntsc600.mov", QStringLiteral("ntsc.mov"));
    ASSERT_EQ(state->sources().front().frameRate(), FrameRate(30000, 1001));
    for (const int frame : {1, 25, 26, 59, 179}) {
        state->setPlayhead(FrameRate(30000, 1001).seconds(frame));
        const QString status = save();
        ASSERT_TRUE(status.startsWith(QStringLiteral("已保存截图：ntsc_"))) << status.toStdString();
        const QImage image(QDir(desktop()).filePath(status.mid(QStringLiteral("已保存截图：").size())));
        EXPECT_EQ(testsupport::frameNumberOf(image), frame) << status.toStdString();
    }
}

TEST_F(FramePNG, AnUnreadableSourceReportsTheFailureAndWritesNothing)
{
    importCopy("framenumbers.mp4", QStringLiteral("gone.mov"));
    std::filesystem::remove(state->sources().front().url().toStdString());
    EXPECT_EQ(save(), L(QStringLiteral("截图失败")));
    EXPECT_TRUE(QDir(desktop()).entryList({QStringLiteral("gone_*")}).isEmpty());
}

TEST_F(FramePNG, ADesktopPathTakenByAFileFailsCleanly)
{
    importCopy("framenumbers.mp4", QStringLiteral("clip.mov"));
    QDir(desktop()).removeRecursively();
    QFile blocker(desktop());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(save(), L(QStringLiteral("截图失败")));
    QFile::remove(desktop());
}

// The home folder's own Desktop is made when missing; a desktop folder the
// user's settings put elsewhere that is gone (renamed, its drive not mounted)
// is not made again at its old path, and the status line says so.
TEST_F(FramePNG, ADesktopFolderElsewhereThatIsGoneIsNotMadeAgain)
{
    importCopy("framenumbers.mp4", QStringLiteral("clip.mov"));
    const SourceItem& item = state->sources().front();
    const std::filesystem::path root = testsupport::freshFolder("desktops");
    std::filesystem::create_directories(root / "home");
    const ScopedEnv home("HOME", (root / "home").string());
    const auto q = [](const std::filesystem::path& path) { return QString::fromStdString(path.string()); };
    const struct {
        std::filesystem::path folder;
        std::filesystem::path firstMade; // what the save must not make; empty: it makes the folder
    } cases[] = {
        {root / "home" / "Desktop", {}},
        {root / "stick" / "Desktop", root / "stick"},
        {root / "stick", root / "stick"},
        {root / "home" / "gone" / "Desktop", root / "home" / "gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        QString failure;
        const std::optional<QString> written
            = AppState::writeFramePNG(item.url(), item.frameGrid(), 1.0, q(c.folder), QStringLiteral("f.png"), &failure);
        if (c.firstMade.empty()) {
            ASSERT_TRUE(written);
            EXPECT_TRUE(std::filesystem::is_regular_file(c.folder / written->toStdString()));
            continue;
        }
        EXPECT_FALSE(written);
        EXPECT_FALSE(std::filesystem::exists(c.firstMade));
        EXPECT_EQ(failure, Lf(QStringLiteral("截图失败：找不到桌面文件夹 %@"), displayname::isolated(q(c.folder))));
    }
}

} // namespace
