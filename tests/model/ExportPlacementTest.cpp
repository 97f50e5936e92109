// What a finished export does to the destination folder on real clips: a
// file that appeared after planning is kept under the "rename" policy and
// replaced under "overwrite"; a written file is reported with its real size
// even when a later step fails; a folder gone since the batch began is never
// made again.
#include "ModelTestSupport.h"

#include "store/PrefsStore.h"
#include "support/Fixtures.h"
#include "support/ShownFrames.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

using namespace modeltest;

namespace {

// A file that cannot be opened reads as empty, so a missing file fails the comparison in the test
// instead of stopping it.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Exports a copied real clip into a fresh folder. Tests change preferences or replace engine hooks
// first, then call exportWith, which returns once the batch has ended or its time is up, and then
// look at the folder and the records.
class ExportPlacementTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        folder = QString::fromStdString(testsupport::freshFolder("placement-src").string());
        out = QString::fromStdString(testsupport::freshFolder("placement-out").string());
        // These preferences live in a store shared by the whole process. One job at a time makes
        // the order of the jobs certain, which the folder test counts on, and verification and
        // creation dates stay off until a test needs them.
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
        // The export works on a copy, so the fixture itself is never a listed source, and the
        // copy's name gives the outputs the name "clip".
        EXPECT_TRUE(QFile::copy(QString::fromStdString(testsupport::fixture("h264_aac.mp4")), path));
        SourceItem item(path, makeInfo(4.0, 25, 1, {0.0, 0.48, 0.96, 1.44, 1.92}));
        item.segments = segments({{0, 1.44}});
        add({item});
    }

    // Puts the defaults back, since the shared store would carry these settings into the next
    // test.
    void TearDown() override { PrefsStore::shared().update([](Prefs& prefs) { prefs = Prefs(); }); }

    // Runs the current source's export to its end. `meanwhile` runs on the
    // worker after planning and before the trim.
    void exportWith(std::function<void()> meanwhile = {})
    {
        // The engine's capture date lookup serves as the hook that runs `meanwhile`. Preserving
        // the creation date is switched on so that the lookup takes place, and both lookups return
        // no date, so no real one is read from the clip.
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
        // The export goes on after exportCurrent returns, and its results reach the state through
        // the event loop, so events must be handled while waiting. The 60 s limit turns a batch
        // that hangs into a failed test.
        while (state->isExporting() && timer.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(state->isExporting()) << "the batch did not end";
    }

    // Writes 20 bytes, far below the 1000 the tests ask of an exported clip, so the size alone
    // tells the two apart.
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
    // The folder is empty when the job is planned, so it is given clip.mp4. The user's file takes
    // that name only afterwards, and the export has to notice this when it places its result.
    exportWith([&] { writeUserFile(planned); });

    EXPECT_EQ(contents(planned), "the user's own file\n");
    const QString taken = out + "/clip-2.mp4";
    EXPECT_GT(QFileInfo(taken).size(), 1000);
    ASSERT_EQ(state->recentExports().size(), 1);
    EXPECT_TRUE(state->recentExports()[0].ok);
    // The record must carry the name really used, not the planned one, and so must the source's
    // `exported` path below.
    EXPECT_EQ(state->recentExports()[0].path, taken);
    EXPECT_EQ(state->recentExports()[0].name, "clip-2.mp4");
    EXPECT_EQ(state->recentExports()[0].bytes, QFileInfo(taken).size());
    EXPECT_EQ(state->sources()[0].exported, std::optional<QString>(taken));
    // Hidden entries are listed too, so a temporary file left behind by the export would show up
    // here.
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList{"clip-2.mp4", "clip.mp4"}));
}

TEST_F(ExportPlacementTest, OverwritePolicyReplacesWhatTheUserChoseToReplace)
{
    PrefsStore::shared().update([](Prefs& prefs) { prefs.nameConflict = "overwrite"; });
    const QString planned = out + "/clip.mp4";
    exportWith([&] { writeUserFile(planned); });

    // The user's 20 bytes are gone and the clip stands in their place, under the planned name and
    // with no numbered copy beside it.
    EXPECT_GT(QFileInfo(planned).size(), 1000);
    EXPECT_FALSE(QFileInfo::exists(out + "/clip-2.mp4"));
    ASSERT_EQ(state->recentExports().size(), 1);
    EXPECT_EQ(state->recentExports()[0].path, planned);
}

TEST_F(ExportPlacementTest, AVerificationThatThrowsStillReportsTheWrittenSize)
{
    PrefsStore::shared().update([](Prefs& prefs) { prefs.verifyAfterExport = true; });
    // Stands in for the comparison that runs once the output has been written. Its exception must
    // fail the job without losing the size of the file already on disk.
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

// The chosen folder is renamed, or its drive unmounted, while the batch runs:
// the jobs that start after that write nothing and never make the folder
// again, nor write into another folder now at its path (the mount point an
// unmounted drive leaves behind). They fail with the pre-export check's
// missing-folder text and are counted as failed.
TEST_F(ExportPlacementTest, AFolderGoneSinceTheBatchBeganIsNeverMadeAgain)
{
    // `jobs` is the number of segments exported, and `otherFolderAtItsPath` puts an empty folder
    // where the renamed one was.
    struct Case {
        const char* what;
        int jobs;
        bool otherFolderAtItsPath;
    };
    const Case cases[] = {
        {"one job, the folder renamed before it", 1, false},
        {"one job, a mount point left where the folder was", 1, true},
        {"three jobs, the folder renamed after the first", 3, false},
        {"three jobs, a mount point left after the first", 3, true},
    };
    const QString source = state->sources()[0].url();
    const std::vector<std::string> sourceFrames = testsupport::shownFrames(source.toStdString());
    const QString missing = QStringLiteral("找不到输出位置：\n") + out
        + QStringLiteral("\n\n如果目标在外接磁盘上，请先连接磁盘，或在右栏「位置」里重新选择。");
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new number each round keeps the moved folders apart, so a case counts only its own
        // files.
        const QString moved = out + "-moved-" + QString::number(++round);
        QDir().mkpath(out);
        QList<SourceItem> list = state->sources();
        list[0].segments = c.jobs == 1 ? segments({{0, 0.48}}) : segments({{0, 0.48}, {0.48, 0.96}, {0.96, 1.44}});
        // The case before left the source marked as failed. Its status and the recent exports are
        // reset so that the checks below see only this batch.
        list[0].status = SourceItem::Status::ready;
        state->setSources(list);
        state->setRecentExports({});

        int started = 0;
        exportWith([&] {
            // The hook runs once for each job, before its trim. A single job loses the folder at
            // its own call, while a batch of three loses it at the second, when the first file has
            // already been written.
            if (++started != (c.jobs == 1 ? 1 : 2))
                return;
            ASSERT_TRUE(QDir().rename(out, moved));
            if (c.otherFolderAtItsPath)
                ASSERT_TRUE(QDir().mkdir(out));
        });

        const QStringList left = QDir(moved).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (c.otherFolderAtItsPath)
            EXPECT_TRUE(QDir(out).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                << QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(", ").toStdString();
        else
            EXPECT_FALSE(QFileInfo::exists(out)) << "the folder was made again";
        // One failed job is enough to mark the source as failed, even when the first of three
        // succeeded.
        EXPECT_EQ(state->sources()[0].status, SourceItem::Status::failed);
        const QList<ExportRecord>& records = state->recentExports();
        ASSERT_EQ(records.size(), c.jobs);
        if (c.jobs == 1) {
            // A single job shows the full reason in the status, while a batch of three shows the
            // counts.
            EXPECT_EQ(state->status(), QStringLiteral("导出失败：") + missing);
            EXPECT_EQ(state->lastReport(), QStringLiteral("⚠️ 失败：clip"));
            EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
            EXPECT_FALSE(records[0].ok);
        } else {
            EXPECT_EQ(state->status(), QStringLiteral("导出完成 · 1/3 个文件 · 失败 2"));
            // The newest record comes first, so records[2] belongs to the first job, the only one
            // that still had its folder.
            EXPECT_FALSE(records[0].ok);
            EXPECT_FALSE(records[1].ok);
            EXPECT_TRUE(records[2].ok);
            // The first job's file went with its folder, whole.
            ASSERT_EQ(left.size(), 1) << left.join(", ").toStdString();
            const std::vector<std::string> written = testsupport::shownFrames((moved + "/" + left[0]).toStdString());
            // The first segment is 0.48 s long, which is 12 frames at 25 a second. The length is
            // checked first because the line below takes an iterator 12 places into the list.
            ASSERT_GE(sourceFrames.size(), 12u);
            EXPECT_EQ(written, std::vector<std::string>(sourceFrames.begin(), sourceFrames.begin() + 12));
        }
        // Removes the folder put at the old path, if there is one, so that the next case starts
        // with an empty output folder.
        QDir(out).removeRecursively();
    }
}

} // namespace
