// What a finished export does to the destination folder on real clips: a
// file that appeared after planning is kept under the "rename" policy and
// replaced under "overwrite"; a written file is reported with its real size
// even when a later step fails.
#include "ModelTestSupport.h"

#include "store/PrefsStore.h"
#include "support/Fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

using namespace modeltest;

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ExportPlacementTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        folder = QString::fromStdString(testsupport::freshFolder("placement-src").string());
        out = QString::fromStdString(testsupport::freshFolder("placement-out").string());
        PrefsStore::shared().update([&](Prefs& prefs) {
            prefs.outputMode = "folder";
            prefs.outputFolder = out;
            prefs.concurrency = 1;
            prefs.verifyAfterExport = false;
            prefs.preserveCreationDate = false;
            prefs.nameConflict = "rename";
            prefs.nameTemplate = "{原名}";
        });
        const QString path = folder + "/clip.mp4";
        EXPECT_TRUE(QFile::copy(QString::fromStdString(testsupport::fixture("h264_aac.mp4")), path));
        SourceItem item(path, makeInfo(4.0, 25, 1, {0.0, 0.48, 0.96, 1.44, 1.92}));
        item.segments = segments({{0, 1.44}});
        add({item});
    }

    void TearDown() override { PrefsStore::shared().update([](Prefs& prefs) { prefs = Prefs(); }); }

    // Runs the current source's export to its end. `meanwhile` runs on the
    // worker after planning and before the trim.
    void exportWith(std::function<void()> meanwhile = {})
    {
        if (meanwhile) {
            PrefsStore::shared().update([](Prefs& prefs) { prefs.preserveCreationDate = true; });
            state->exportEngine.captureDate = [meanwhile](const QString&) -> std::optional<ExportEngine::Date> {
                meanwhile();
                return std::nullopt;
            };
            state->exportEngine.fileCreationDate = [](const QString&) -> std::optional<ExportEngine::Date> {
                return std::nullopt;
            };
        }
        state->exportCurrent();
        QElapsedTimer timer;
        timer.start();
        while (state->isExporting() && timer.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(state->isExporting()) << "the batch did not end";
    }

    void writeUserFile(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own file\n");
    }

    QString folder;
    QString out;
};

TEST_F(ExportPlacementTest, RenamePolicyKeepsAFileThatAppearedAfterPlanning)
{
    const QString planned = out + "/clip.mp4";
    exportWith([&] { writeUserFile(planned); });

    EXPECT_EQ(contents(planned), "the user's own file\n");
    const QString taken = out + "/clip-2.mp4";
    EXPECT_GT(QFileInfo(taken).size(), 1000);
    ASSERT_EQ(state->recentExports().size(), 1);
    EXPECT_TRUE(state->recentExports()[0].ok);
    EXPECT_EQ(state->recentExports()[0].path, taken);
    EXPECT_EQ(state->recentExports()[0].name, "clip-2.mp4");
    EXPECT_EQ(state->recentExports()[0].bytes, QFileInfo(taken).size());
    EXPECT_EQ(state->sources()[0].exported, std::optional<QString>(taken));
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList{"clip-2.mp4", "clip.mp4"}));
}

TEST_F(ExportPlacementTest, OverwritePolicyReplacesWhatTheUserChoseToReplace)
{
    PrefsStore::shared().update([](Prefs& prefs) { prefs.nameConflict = "overwrite"; });
    const QString planned = out + "/clip.mp4";
    exportWith([&] { writeUserFile(planned); });

    EXPECT_GT(QFileInfo(planned).size(), 1000);
    EXPECT_FALSE(QFileInfo::exists(out + "/clip-2.mp4"));
    ASSERT_EQ(state->recentExports().size(), 1);
    EXPECT_EQ(state->recentExports()[0].path, planned);
}

TEST_F(ExportPlacementTest, AVerificationThatThrowsStillReportsTheWrittenSize)
{
    PrefsStore::shared().update([](Prefs& prefs) { prefs.verifyAfterExport = true; });
    state->exportEngine.compare = [](const QString&, const QString&, double, int) -> VerifyReport {
        throw std::runtime_error("the decoder gave up");
    };
    exportWith();

    const QString written = out + "/clip.mp4";
    ASSERT_GT(QFileInfo(written).size(), 1000);
    ASSERT_EQ(state->recentExports().size(), 1);
    EXPECT_FALSE(state->recentExports()[0].ok);
    EXPECT_EQ(state->recentExports()[0].bytes, QFileInfo(written).size());
}

} // namespace
