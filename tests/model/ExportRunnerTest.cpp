// The export runner on real clips: status texts, records, failures,
// cancellation, a full disk, capture dates and verification.
#include "ModelTestSupport.h"

#include "engine/CaptureDate.h"
#include "engine/ExportControl.h"
#include "engine/FileBytes.h"
#include "engine/MovieHeader.h"
#include "engine/MovieWriter.h"
#include "engine/TarnellError.h"
#include "engine/Trimmer.h"
#include "system/FileQueries.h"
#include "system/Files.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "system/UserDefaults.h"
#include "support/Commands.h"
#include "support/Fixtures.h"
#include "support/LimitedMount.h"

extern "C" {
#include <libavutil/error.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/resource.h>
#include <thread>

using namespace modeltest;
using namespace std::chrono_literals;

namespace {

// h264_aac.mp4: 4 s at 25 fps, keyframes every 12 frames (0, 0.48, 0.96 …).
constexpr double kClipSeconds = 4.0;
// Segments in these tests start on one of these times, such as 0.48 or 0.96, so each cut begins at
// a keyframe.
const std::vector<double> kKeyframes{0.0, 0.48, 0.96, 1.44, 1.92, 2.4, 2.88, 3.36, 3.84};

// The two messages of a target disk that refuses a name or a size.
const QString kNameRefused = QStringLiteral("目标磁盘不接受这个文件名（不能含有 \\ : * ? \" < > | 等字符）：");
// Like the other texts here it is compared through L(), so the expected string follows the
// interface language just as the program's does.
const QString kTooLarge = QStringLiteral("文件超出了目标磁盘允许的大小（FAT32 格式的磁盘每个文件最多 4 GB）");

// The notes of what a written output lacks of its source.
const QString kTracksLeftOut = QStringLiteral("未保留的轨道：");
// The number of packets follows directly after this text, and in a batch also the number of files
// concerned.
const QString kPacketsSkipped = QStringLiteral("已跳过损坏的数据包：");

QString q(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// Has the signature of the engine's trim hook. Stubs call it to write a genuine output and then
// alter the result or the surroundings; what Trimmer throws passes straight through to the runner.
TrimResult realTrim(const QString& source, const QString& destination, double start, double end,
    std::optional<ExportEngine::Date> date)
{
    return Trimmer::trim(source.toStdString(), destination.toStdString(), start, end, date);
}

// Exports copies of real clips from one fresh folder into another through the model. Jobs work on
// other threads and report back through the event loop, so a test starts a batch, pumps events
// until it ends, and only then reads statuses, records and files. Tests replace the engine's hooks
// (trim, compare, fileCreationDate) before the start to force a certain failure or timing.
class ExportRunnerTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        const std::string clip = testsupport::fixture("h264_aac.mp4");
        sourceClip = QString::fromStdString(clip);
        folder = q(testsupport::freshFolder("src"));
        out = q(testsupport::freshFolder("out"));
        setPrefs([&](Prefs& prefs) {
            prefs.outputMode = "folder";
            prefs.outputFolder = out;
            // One job at a time makes the order of status texts and records predictable. Tests
            // that raise this compare only what does not depend on which job ends first.
            prefs.concurrency = 1;
            // Verification and date carrying are off by default, so a test that does not ask for
            // them sees the shorter status texts and reports.
            prefs.verifyAfterExport = false;
            prefs.preserveCreationDate = false;
        });
        // Keeps each announced text in order, so tests can check the whole sequence and not just
        // the last line.
        QObject::connect(state.get(), &AppState::statusWillChange, [this](const QString& text) { statuses.append(text); });
    }

    void setPrefs(const std::function<void(Prefs&)>& change) { PrefsStore::shared().update(change); }

    // A copy of the fixture clip (or of another 25 fps fixture with a
    // keyframe every 12 frames) under a name of the test's choosing, listed
    // as a source.
    SourceItem addClip(const QString& name, QList<Segment> kept = {}, const std::string& fixture = {},
        double seconds = kClipSeconds)
    {
        const QString path = folder + "/" + name;
        // QFile::copy refuses to overwrite, so a file left under this name has to go first.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(fixture.empty() ? sourceClip : QString::fromStdString(testsupport::fixture(fixture)), path));
        // The clip's data is given by hand and not read from the file, so seconds has to fit the
        // fixture that was copied.
        SourceItem item(path, makeInfo(seconds, 25, 1, kKeyframes));
        // Without segments of its own a clip keeps 0 to 2 s, which is where the 2.00s in some
        // expected texts comes from.
        item.segments = kept.isEmpty() ? segments({{0, 2}}) : kept;
        add({item});
        // This is a copy. Status and exported path change on the model's own item, so tests read
        // those through sourceNamed or sources() after the batch.
        return item;
    }

    // Runs the event loop until the model says the batch is over, for 60 s at most. If no batch
    // was started it returns at once. A failed assertion in here leaves only this helper, so the
    // calling test goes on and still does its clean-up.
    void waitForBatchEnd()
    {
        QElapsedTimer timer;
        timer.start();
        while (state->isExporting() && timer.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(state->isExporting()) << "the batch did not end";
    }

    // Waits for a state in the middle of a batch. The condition is asked once more after the loop,
    // so it has to stay true once reached.
    template <typename Predicate>
    void pumpUntil(Predicate done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(done());
    }

    // Every entry of the output folder, hidden temporary files included.
    QStringList outputFolderEntries() const
    {
        // Hidden entries are included so that a temporary file left behind makes the comparison
        // fail. Sorting by name keeps the order independent of which job ended first.
        return QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    SourceItem sourceNamed(const QString& fileName) const
    {
        for (const SourceItem& item : state->sources())
            if (item.fileName() == fileName)
                return item;
        // Notes the failure and hands back the first source so that the test can run on; the list
        // must not be empty.
        ADD_FAILURE() << "no source " << fileName.toStdString();
        return state->sources().first();
    }

    QString sourceClip;
    QString folder;
    QString out;
    QStringList statuses;
};

TEST_F(ExportRunnerTest, ThreeJobsTheSecondLosingItsSource)
{
    addClip("l1.mp4");
    addClip("l2.mp4");
    addClip("l3.mp4");
    // The second source disappears after planning, while the first job runs.
    state->exportEngine.trim = [this](const QString& source, const QString& destination, double start, double end,
                                   std::optional<ExportEngine::Date> date) {
        // The first job is finished before the second source goes, so all three jobs were planned
        // with their files in place and the loss is met only when the second one runs.
        TrimResult result = realTrim(source, destination, start, end, date);
        if (source.endsWith("l1.mp4"))
            QFile::remove(folder + "/l2.mp4");
        return result;
    };
    state->exportAll();
    EXPECT_TRUE(state->isBusy());
    EXPECT_EQ(state->exportTotal(), 3);
    waitForBatchEnd();

    // The running count includes the failed job, so it reaches 3/3. The closing line counts only
    // the files written, 2/3, and names the failure apart.
    EXPECT_EQ(statuses, (QStringList{"导出 0/3…", "导出 1/3 · l1", "导出 2/3 · l2", "导出 3/3 · l3",
                            "导出完成 · 2/3 个文件 · 失败 1"}));
    ASSERT_EQ(state->recentExports().size(), 3);
    const QList<ExportRecord>& records = state->recentExports();
    // The newest record comes first, so the last job is at index 0.
    EXPECT_EQ(records[0].name, "l3.mp4");
    EXPECT_TRUE(records[0].ok);
    EXPECT_GT(records[0].bytes, 0);
    EXPECT_EQ(records[1].name, "l2.mp4");
    EXPECT_FALSE(records[1].ok);
    EXPECT_EQ(records[1].bytes, 0);
    EXPECT_TRUE(records[2].ok);
    // A failed job counts as done here, unlike a cancelled one.
    EXPECT_EQ(state->exportDone(), 3);
    EXPECT_EQ(sourceNamed("l1.mp4").status, SourceItem::Status::done);
    EXPECT_EQ(sourceNamed("l1.mp4").exported, out + "/l1.mp4");
    EXPECT_EQ(sourceNamed("l2.mp4").status, SourceItem::Status::failed);
    EXPECT_EQ(sourceNamed("l2.mp4").exported, std::nullopt);
    EXPECT_EQ(outputFolderEntries(), (QStringList{"l1.mp4", "l3.mp4"}));
    EXPECT_EQ(state->lastReport(), ""); // several jobs: only the status line
}

TEST_F(ExportRunnerTest, OneJobWhoseSourceVanishedShowsTheShortMessage)
{
    const SourceItem item = addClip("gone.mp4");
    // Removed after listing but before the start. The pre-export check lets it through, since a
    // file without a size adds nothing to the estimate, and the trim itself has to report the
    // loss.
    QFile::remove(item.url());
    state->exportCurrent();
    EXPECT_EQ(statuses.first(), "正在导出 gone…");
    waitForBatchEnd();
    // The reason goes to the status line, while the report only names the clip that failed.
    EXPECT_EQ(state->status(), "导出失败：找不到源文件（外接盘可能已断开）");
    EXPECT_EQ(state->lastReport(), "⚠️ 失败：gone");
    EXPECT_EQ(state->sources()[0].status, SourceItem::Status::failed);
}

// A track the output could not hold is named where the job's other notes are.
TEST_F(ExportRunnerTest, ATrackLeftOutIsNamedInTheJobsMessage)
{
    addClip("camera.mp4");
    state->exportEngine.trim = [](const QString& source, const QString& destination, double start, double end,
                                   std::optional<ExportEngine::Date> date) {
        TrimResult result = realTrim(source, destination, start, end, date);
        // The real trim supplies the file and these names are added afterwards, so the test needs
        // no clip that holds such tracks.
        result.leftOutTracks = {"时间码轨道", "数据轨道 gpmd"};
        return result;
    };
    state->exportCurrent();
    waitForBatchEnd();
    EXPECT_TRUE(state->status().startsWith("导出完成 · ")) << state->status().toStdString();
    // The names are joined by an ideographic comma and stand at the very end, after the other
    // parts of the message.
    EXPECT_TRUE(state->status().endsWith(" · " + L(kTracksLeftOut) + "时间码轨道、数据轨道 gpmd"))
        << state->status().toStdString();
}

// A batch names what its files lack of their sources, as each job's own
// message does: which tracks were left out and how many damaged packets were
// skipped, each with the number of files. One job's report says it too.
TEST_F(ExportRunnerTest, WhatTheOutputsLackIsSaidAtTheBatchEnd)
{
    setPrefs([](Prefs& prefs) {
        prefs.verifyAfterExport = true;
        prefs.concurrency = 2;
    });
    // second-picture.mov: 2 s with a second video track, which no export carries.
    addClip("plain.mp4");
    // Two segments make two outputs, each without the second picture track. Together with the
    // plain clip that is 3 files, 2 of which lack a track.
    const SourceItem dual = addClip("dual.mov", segments({{0, 1}, {0.96, 2}}), "second-picture.mov", 2.0);
    state->exportAll();
    waitForBatchEnd();
    // All three files still pass verification: a track left out is a note, not a mismatch. The
    // track is named once, with the number of files it is missing from.
    EXPECT_EQ(state->status().toStdString(),
        ("导出完成 · 3/3 个文件 · 逐像素校验通过 3 · " + L(kTracksLeftOut) + "视频轨道 avc1（2 个文件）").toStdString());

    // Tracks named once each, in one order whichever job ends first;
    // damaged packets counted over the files.
    state->exportEngine.trim = [](const QString& source, const QString& destination, double start, double end,
                                   std::optional<ExportEngine::Date> date) {
        TrimResult result = realTrim(source, destination, start, end, date);
        if (source.endsWith("plain.mp4")) {
            // These names replace the real list for the plain clip. The two outputs of dual.mov
            // keep their own, so all 3 files now lack something and the avc1 track, though
            // reported three times, is named once.
            result.leftOutTracks = {"时间码轨道", "视频轨道 avc1"};
            result.droppedPackets = 3;
        } else if (start > 0) {
            // Only the second segment of dual.mov starts past 0, so this adds 2 packets to the
            // plain clip's 3: the 5 in 2 files expected below.
            result.droppedPackets = 2;
        }
        return result;
    };
    state->exportAll();
    waitForBatchEnd();
    EXPECT_EQ(state->status().toStdString(),
        ("导出完成 · 3/3 个文件 · 逐像素校验通过 3 · " + L(kTracksLeftOut) + "时间码轨道、视频轨道 avc1（3 个文件） · "
            + L(kPacketsSkipped) + "5（2 个文件）")
            .toStdString());

    // An empty hook makes the engine use its own trimmer again.
    state->exportEngine.trim = nullptr;
    SourceItem single = dual;
    single.segments = segments({{0, 1}});
    state->setSources({single});
    // exportCurrent works on the selected source, so the replaced list needs a selection before
    // the start.
    state->select(single.id(), false, false, {});
    state->exportCurrent();
    waitForBatchEnd();
    // A single verified job puts its notes into the report too, not just into the status line.
    EXPECT_EQ(state->lastReport().toStdString(), ("✅ 逐像素一致 · 1/1 · " + L(kTracksLeftOut) + "视频轨道 avc1").toStdString());
}

TEST_F(ExportRunnerTest, VerifiedBatchCountsIdenticalOutputs)
{
    setPrefs([](Prefs& prefs) {
        prefs.verifyAfterExport = true;
        prefs.concurrency = 3;
    });
    // Two segments give numbered names, _01 and _02, while a clip with one segment keeps its plain
    // name.
    addClip("v1.mp4", segments({{0, 1}, {0.96, 2}}));
    addClip("v2.mp4");
    state->exportAll();
    waitForBatchEnd();
    EXPECT_EQ(state->status(), "导出完成 · 3/3 个文件 · 逐像素校验通过 3");
    // The three jobs may end in any order, so each record is checked without relying on its
    // position.
    for (const ExportRecord& record : state->recentExports()) {
        EXPECT_TRUE(record.ok);
        EXPECT_TRUE(record.verified) << record.name.toStdString();
    }
    EXPECT_EQ(outputFolderEntries(), (QStringList{"v1_01.mp4", "v1_02.mp4", "v2.mp4"}));
}

TEST_F(ExportRunnerTest, CancelDuringTheSecondOfFiveJobs)
{
    for (int n = 1; n <= 5; ++n)
        addClip("c" + QString::number(n) + ".mp4");
    // Set in the trim hook on a worker and read by the pumping test, hence atomic.
    std::atomic<bool> secondStarted = false;
    state->exportEngine.trim = [&](const QString& source, const QString& destination, double start, double end,
                                   std::optional<ExportEngine::Date> date) {
        if (source.endsWith("c2.mp4")) {
            secondStarted = true;
            // Hold the job inside its trim until the user has cancelled.
            holdUntilExportCancelled();
        }
        // The real trim starts after the cancel was set, so it has to notice that itself and leave
        // nothing in the output folder.
        return realTrim(source, destination, start, end, date);
    };
    state->exportAll();
    // Both conditions are needed: the second job is inside its trim, and the first one's end has
    // reached the model through the event loop. Cancelling earlier could change the count and the
    // texts expected below.
    pumpUntil([&] { return secondStarted.load() && state->exportDone() == 1; });
    state->cancelExport();
    waitForBatchEnd();

    // After the cancel the count still runs up to 5/5 as the remaining jobs are closed off. The
    // last text says what was really written, 1 of 5.
    EXPECT_EQ(statuses, (QStringList{"导出 0/5…", "导出 1/5 · c1", "正在取消导出…", "已取消 · 3/5", "已取消 · 4/5",
                            "已取消 · 5/5", "已取消 · 已导出 1/5"}));
    EXPECT_EQ(state->lastReport(), "已取消 · 已导出 1/5");
    // Cancelled jobs are neither counted as done nor recorded; only the finished first one is.
    EXPECT_EQ(state->exportDone(), 1);
    EXPECT_EQ(state->recentExports().size(), 1);
    EXPECT_EQ(outputFolderEntries(), QStringList{"c1.mp4"});
    EXPECT_EQ(sourceNamed("c1.mp4").status, SourceItem::Status::done);
    // They go back to ready, not to failed, so the user can simply export them again.
    for (const char* name : {"c2.mp4", "c3.mp4", "c4.mp4", "c5.mp4"})
        EXPECT_EQ(sourceNamed(name).status, SourceItem::Status::ready) << name;

    // The next batch starts afresh.
    state->exportEngine.trim = nullptr;
    // A cancel flag left over from the first batch would stop this job too, so its success shows
    // that the flag is reset at the start.
    state->exportCurrent();
    waitForBatchEnd();
    EXPECT_EQ(state->lastReport(), "已完成 · 1/1");
}

TEST_F(ExportRunnerTest, FullDiskStopsTheJobAndLeavesNoPartialFile)
{
    addClip("big.mp4", segments({{0, 4}}));
    // Mounting needs privileges. Where it works, the 4 s clip meets a real 64 KiB volume laid over
    // the output folder; otherwise the same failure is thrown by hand.
    const bool mounted = ::mount("tmpfs", QFile::encodeName(out).constData(), "tmpfs", 0, "size=64k") == 0;
    // Recorded in the test results, so a reader can tell which of the two ways was taken.
    RecordProperty("volume", mounted ? "tmpfs of 64 KiB" : "injected ENOSPC");
    if (!mounted) {
        // No mount allowed here: the trimmer's own disk-full failure, injected.
        state->exportEngine.trim = [](const QString&, const QString&, double, double,
                                       std::optional<ExportEngine::Date>) -> TrimResult {
            throw TarnellError::exportFailed("No space left on device").withUnderlyingError(AVERROR(ENOSPC));
        };
    }
    // The small volume would be refused by the pre-export check; the trim must meet the full disk itself.
    state->exportFileSystem.freeBytes = [](const QString&) { return std::nullopt; };
    state->exportCurrent();
    waitForBatchEnd();
    // Read before the unmount, since afterwards the path shows the folder underneath, which is
    // empty in any case. The entries say something about partial files only when the small volume
    // was really mounted.
    const QStringList left = outputFolderEntries();
    if (mounted)
        ::umount2(QFile::encodeName(out).constData(), MNT_DETACH);

    EXPECT_EQ(state->status(), "导出失败：磁盘空间不足，导出中断");
    EXPECT_EQ(state->lastReport(), "⚠️ 失败：big");
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    EXPECT_EQ(state->sources()[0].status, SourceItem::Status::failed);
    ASSERT_EQ(state->recentExports().size(), 1);
    // A failed job still leaves a record, marked as not ok.
    EXPECT_FALSE(state->recentExports()[0].ok);
}

// FAT, exFAT and NTFS drives refuse names with ':' '?' '*' and the like: the
// message says that, not that the folder cannot be written.
TEST_F(ExportRunnerTest, ATargetDiskThatRefusesTheNameSaysSo)
{
    addClip("12:30.mp4");
    testsupport::LimitedMount fat;
    fat.unnamedFiles = false;
    fat.refusedCharacters = ":*?\"<>|\\";
    {
        // The override has to enclose the wait as well, because the files are written by workers
        // after exportCurrent has returned.
        files::SystemCallsOverride limited(testsupport::limitedMountCalls(fat));
        state->exportCurrent();
        waitForBatchEnd();
    }
    ASSERT_EQ(state->recentExports().size(), 1);
    const ExportRecord& record = state->recentExports()[0];
    EXPECT_FALSE(record.ok);
    // The name is kept as it was and refused as such; it is not quietly changed to one the disk
    // would take.
    EXPECT_TRUE(record.name.contains(':')) << record.name.toStdString();
    EXPECT_EQ(state->status().toStdString(), ("导出失败：" + L(kNameRefused) + record.name).toStdString());
    EXPECT_TRUE(outputFolderEntries().isEmpty()) << outputFolderEntries().join(", ").toStdString();
}

// FAT holds no file past 4 GB: the write fails with EFBIG (here through the
// process's file-size limit), and the message says the file is too large.
TEST_F(ExportRunnerTest, AFileTooLargeForTheTargetDiskSaysSo)
{
    addClip("long.mp4", segments({{0, 4}}));
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write returns EFBIG, which is the error under test.
    files::ignoreFileSizeSignal();
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // Only the soft limit is lowered. A process may raise that again up to its hard limit, so the
    // old value can be put back without privileges. The limit holds for the whole process, workers
    // included, and has to be restored before other tests write files.
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    state->exportCurrent();
    waitForBatchEnd();
    ::setrlimit(RLIMIT_FSIZE, &before);

    EXPECT_EQ(state->status().toStdString(), ("导出失败：" + L(kTooLarge)).toStdString());
    EXPECT_EQ(state->sources()[0].status, SourceItem::Status::failed);
    EXPECT_TRUE(outputFolderEntries().isEmpty()) << outputFolderEntries().join(", ").toStdString();
}

TEST_F(ExportRunnerTest, CaptureDateGoesIntoHeaderAndModificationTime)
{
    setPrefs([](Prefs& prefs) {
        prefs.preserveCreationDate = true;
        prefs.verifyAfterExport = true;
    });
    const auto captured = std::chrono::system_clock::time_point(std::chrono::seconds(1'622'548'800)); // 2021-06-01 12:00 UTC
    const SourceItem dated = addClip("dated.mp4", segments({{0.96, 2.0}}));
    // Written into the copy's header after listing, so the engine has to read the date from the
    // file at export time.
    ASSERT_TRUE(setMP4CreationDate(dated.url().toStdString(), captured));
    state->exportCurrent();
    waitForBatchEnd();

    const std::string output = (out + "/dated.mp4").toStdString();
    EXPECT_EQ(mp4CreationDate(output), captured);
    // The header and the file's own time are separate places, and both have to carry the capture
    // date.
    EXPECT_EQ(QFileInfo(QString::fromStdString(output)).lastModified().toSecsSinceEpoch(), 1'622'548'800);
    EXPECT_TRUE(state->status().startsWith("导出完成 · ")) << state->status().toStdString();
    // Writing the date after or during the export must not disturb the picture comparison.
    EXPECT_EQ(state->lastReport(), "✅ 逐像素一致 · 1/1");
    ASSERT_EQ(state->recentExports().size(), 1);
    EXPECT_TRUE(state->recentExports()[0].verified);
    EXPECT_EQ(state->sources()[0].status, SourceItem::Status::done);
}

TEST_F(ExportRunnerTest, WithoutACaptureDateTheSourceFileDateIsCarried)
{
    setPrefs([](Prefs& prefs) { prefs.preserveCreationDate = true; });
    const SourceItem item = addClip("plain.mp4");
    const auto sourceDate = std::chrono::system_clock::time_point(std::chrono::seconds(1'500'000'000));
    // The copy's own creation date stands for the file's birth time here.
    state->exportEngine.fileCreationDate = [&](const QString& path) -> std::optional<ExportEngine::Date> {
        // The date asked for has to be that of the source, not that of the output just written.
        EXPECT_EQ(path, item.url());
        return sourceDate;
    };
    state->exportCurrent();
    waitForBatchEnd();
    EXPECT_EQ(QFileInfo(out + "/plain.mp4").lastModified().toSecsSinceEpoch(), 1'500'000'000);
    EXPECT_EQ(mp4CreationDate((out + "/plain.mp4").toStdString()), sourceDate);
}

// Every creation/modification time in the movie's headers, as seconds since
// 1904: the movie header's, then each track's tkhd and mdhd.
std::vector<uint64_t> headerTimes(const QString& path)
{
    const FileBytes file(path.toStdString(), O_RDONLY);
    std::vector<uint64_t> times;
    // A file whose headers cannot be located gives an empty list, which then fails the caller's
    // comparison by its length.
    for (const CreationTimeField& field : locateHeaderTimes(file).value_or(std::vector<CreationTimeField>{})) {
        times.push_back(readTimeField(file, field.offset, field.width).value_or(0));
        // The modification time lies right behind the creation time and has the same width, so one
        // located field leads to both. A value that cannot be read becomes 0 and cannot pass for a
        // real date.
        times.push_back(readTimeField(file, field.offset + field.width, field.width).value_or(0));
    }
    return times;
}

// A card copied with cp -p, rsync or a file manager: nothing inside the
// clip dates it, the copy was born today, and only the modification time
// still says when it was shot. That date reaches the movie, every track and
// the output's own modification time, whichever writer makes the file.
TEST_F(ExportRunnerTest, ACopiedCameraFileGivesItsModificationTimeToTheMovieAndEveryTrack)
{
    setPrefs([](Prefs& prefs) { prefs.preserveCreationDate = true; });
    const auto shot = std::chrono::system_clock::time_point(std::chrono::seconds(1'562'577'011)); // 2019-07-08T09:10:11Z
    // MP4 headers count from 1904, Unix time from 1970; the second number is the distance in
    // seconds. The sum, 3,645,421,811, still fits an unsigned 32-bit field.
    const uint64_t shotInHeader = 1'562'577'011ull + 2'082'844'800ull;
    // Covers the program's own writer, the same clip with that writer switched off, and a
    // transport stream. All three have to give the same dates.
    const struct {
        const char* fixture;
        const char* name;
        bool ownWriter;
        double seconds;
        std::vector<double> keyframes;
    } cases[] = {
        {"h264_aac.mp4", "card.mp4", true, kClipSeconds, kKeyframes},
        {"h264_aac.mp4", "remuxed.mp4", false, kClipSeconds, kKeyframes},
        {"h264.mts", "00001.mts", false, 3.0, {0.0, 0.48, 0.96, 1.44, 1.92, 2.4, 2.88}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The switch is global, so it is turned on again after each export; otherwise later tests
        // would run with the wrong writer.
        setMovieWriterEnabled(c.ownWriter);
        const QString path = folder + "/" + c.name;
        ASSERT_TRUE(QFile::copy(QString::fromStdString(testsupport::fixture(c.fixture)), path));
        // If the clip had a date inside, that one could be used and the test would prove nothing
        // about the modification time.
        ASSERT_FALSE(creationDate(path.toStdString()).has_value()) << "the clip itself carries no date";
        // Set after the copy, as copying gives the file a new time.
        ASSERT_TRUE(files::setModificationTime(path.toStdString(), shot));
        SourceItem item(path, makeInfo(c.seconds, 25, 1, c.keyframes));
        // Both ends are in every row's keyframe list, so one segment fits all three clips.
        item.segments = segments({{0.48, 1.92}});
        // Replaces the clip of the previous pass, so exportCurrent has just this one to work on.
        state->setSources({item});
        state->select(item.id(), false, false, {});
        state->exportCurrent();
        waitForBatchEnd();
        setMovieWriterEnabled(true);

        // The output is an .mp4 whatever the source was, so 00001.mts becomes 00001.mp4.
        const QString output = out + "/" + QFileInfo(path).completeBaseName() + ".mp4";
        ASSERT_TRUE(QFileInfo::exists(output)) << state->status().toStdString();
        const testsupport::CommandResult probe = testsupport::run(
            "ffprobe", {"-v", "error", "-show_entries", "stream=index", "-of", "csv=p=0", output});
        // ffprobe prints one line for each stream. A clip with picture and sound gives 2, and so 2
        // + 4 * 2 = 10 header times below.
        const qsizetype streams = probe.out.trimmed().split('\n').size();
        ASSERT_GE(streams, 1);
        // Two times in the movie header, two in each track header and media header.
        EXPECT_EQ(headerTimes(output), std::vector<uint64_t>(size_t(2 + 4 * streams), shotInHeader));
        EXPECT_EQ(QFileInfo(output).lastModified().toSecsSinceEpoch(), 1'562'577'011);
    }
}

TEST_F(ExportRunnerTest, VerificationMismatchIsReportedAsAVerificationFailure)
{
    setPrefs([](Prefs& prefs) { prefs.verifyAfterExport = true; });
    addClip("m.mp4");
    // Writes filler in place of a movie, which is enough because the comparison is replaced as
    // well. The size is one byte short of 1,048,576.
    state->exportEngine.trim = [](const QString&, const QString& destination, double start, double end,
                                   std::optional<ExportEngine::Date>) {
        QFile file(destination);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(1'048'575, 'x'));
        TrimResult result;
        result.output = destination.toStdString();
        result.duration = end - start;
        result.bytes = 1'048'575;
        return result;
    };
    state->exportEngine.compare = [](const QString& source, const QString& output, double from, int count) {
        EXPECT_EQ(count, 3);
        EXPECT_EQ(from, 0);
        VerifyReport report;
        report.identical = false;
        report.note = "存在像素差异";
        return report;
    };
    state->exportCurrent();
    waitForBatchEnd();
    // The 1,048,575 bytes show as 0 MB, so this text gives whole binary megabytes, rounded down.
    EXPECT_EQ(state->status(), "校验失败：存在像素差异 · 2.00s · 0 MB");
    EXPECT_EQ(state->lastReport(), "⚠️ 校验失败：m");
    ASSERT_EQ(state->recentExports().size(), 1);
    // The record keeps the two results apart: the file was written, so it is ok, but it is not
    // verified. The source itself counts as failed.
    EXPECT_TRUE(state->recentExports()[0].ok);
    EXPECT_FALSE(state->recentExports()[0].verified);
    EXPECT_EQ(state->recentExports()[0].bytes, 1'048'575);
    EXPECT_EQ(state->sources()[0].status, SourceItem::Status::failed);

    // In a batch the summary counts it apart from the failures.
    addClip("n.mp4");
    int calls = 0;
    state->exportEngine.compare = [&calls](const QString&, const QString&, double, int) {
        VerifyReport report;
        // The first comparison passes and the second fails. A plain counter is enough because
        // concurrency is 1 and the jobs follow one another. The clip that failed before is
        // exported again, which makes the 2 files of the summary.
        report.identical = ++calls == 1;
        return report;
    };
    state->exportAll();
    waitForBatchEnd();
    EXPECT_EQ(state->status(), "导出完成 · 2/2 个文件 · 逐像素校验通过 1 · 校验失败 1");
}

// A source removed right after a complete copy cannot be compared: the
// output is whole, so the job is done and says it was not verified, and why.
TEST_F(ExportRunnerTest, SourceGoneBeforeVerificationLeavesTheOutputGoodButUnverified)
{
    setPrefs([](Prefs& prefs) { prefs.verifyAfterExport = true; });
    addClip("gone.mp4");
    state->exportEngine.trim = [](const QString& source, const QString& destination, double start, double end,
                                   std::optional<ExportEngine::Date> date) {
        const TrimResult result = realTrim(source, destination, start, end, date);
        // The copy is complete by now, so only the comparison that follows misses the source.
        QFile::remove(source);
        return result;
    };
    state->exportCurrent();
    waitForBatchEnd();
    EXPECT_TRUE(state->status().startsWith("导出完成 · 2.00s · ")) << state->status().toStdString();
    EXPECT_TRUE(state->status().endsWith(" · 未校验：找不到源文件")) << state->status().toStdString();
    EXPECT_EQ(state->lastReport(), "已完成 · 1/1 · 未校验");
    ASSERT_EQ(state->recentExports().size(), 1);
    EXPECT_TRUE(state->recentExports()[0].ok);
    // The flag stays true when no comparison could be made; it turns false when one finds a
    // difference, as in the mismatch test.
    EXPECT_TRUE(state->recentExports()[0].verified);
    EXPECT_EQ(state->sources()[0].status, SourceItem::Status::done);

    // In a batch the summary counts it apart from the verified ones and from
    // the failures (the vanished source itself, exported again).
    addClip("a.mp4");
    addClip("b.mp4");
    int calls = 0;
    // Without this the earlier stub would go on removing each source after its copy.
    state->exportEngine.trim = realTrim;
    state->exportEngine.compare = [&calls](const QString&, const QString&, double, int) {
        VerifyReport report;
        report.identical = ++calls == 1;
        // A reason marks the result as not compared. Without one, a report that is not identical
        // counts as a failed verification.
        if (!report.identical)
            report.unverifiedReason = "找不到源文件";
        return report;
    };
    state->exportAll();
    waitForBatchEnd();
    // Of three jobs the vanished source fails, a passes and b could not be compared. An unverified
    // file still counts as written, hence 2/3.
    EXPECT_EQ(state->status(), "导出完成 · 2/3 个文件 · 逐像素校验通过 1 · 未校验 1 · 失败 1");
}

TEST_F(ExportRunnerTest, RefusedJobFailsWithoutWriting)
{
    const QString taken = out + "/r.mp4";
    QFile(taken).open(QIODevice::WriteOnly);
    // Together with the plain name this takes every name the planner may try, -2 to -999, so it
    // has to refuse the job.
    for (int n = 2; n <= 999; ++n)
        QFile(out + "/r-" + QString::number(n) + ".mp4").open(QIODevice::WriteOnly);
    addClip("r.mp4");
    std::atomic<int> trims = 0;
    state->exportEngine.trim = [&](const QString& source, const QString& destination, double start, double end,
                                   std::optional<ExportEngine::Date> date) {
        ++trims;
        return realTrim(source, destination, start, end, date);
    };
    state->exportCurrent();
    waitForBatchEnd();
    // The refusal comes from planning, so the trimmer must not be called at all.
    EXPECT_EQ(trims, 0);
    EXPECT_EQ(state->status(), "导出失败：同名文件太多（-2 到 -999 都已存在），未导出：" + taken);
    // The file that already had the name is still empty, so nothing was written over it.
    EXPECT_EQ(QFileInfo(taken).size(), 0);
    EXPECT_EQ(state->lastReport(), "⚠️ 失败：r");
}

TEST_F(ExportRunnerTest, RecentExportsKeepTheNewestHundred)
{
    // Exactly at the limit of 100 and newest first: old0 stands at the front and old99 at the end,
    // so one more export has to push out old99 and leave old98 last.
    QList<ExportRecord> full;
    for (int i = 0; i < 100; ++i)
        full.append(ExportRecord("old" + QString::number(i), "/x", 1, true, true, QDateTime()));
    state->setRecentExports(full);
    addClip("new.mp4");
    state->exportCurrent();
    waitForBatchEnd();
    ASSERT_EQ(state->recentExports().size(), 100);
    EXPECT_EQ(state->recentExports().first().name, "new.mp4");
    EXPECT_EQ(state->recentExports().last().name, "old98");
    // The model takes its time from the test's manual clock, so the date can be compared exactly.
    EXPECT_EQ(state->recentExports().first().date, scheduler.clock().wallNow());
}

TEST_F(ExportRunnerTest, StartAndCancelWaitForRunningWork)
{
    addClip("a.mp4");
    state->setStatus("idle");
    // The import makes the model busy without a batch, so neither the start nor the cancel may do
    // anything.
    state->beginImport();
    state->exportAll();
    state->cancelExport();
    EXPECT_EQ(state->status(), "idle");
    EXPECT_FALSE(state->isExporting());
    // Had the cancel set this shared flag with nothing running, it could have stopped work started
    // later.
    EXPECT_FALSE(ExportControl::shared().isCancelled());
    state->endImport();

    // The worker holds a reference to this variable. Destroying the model below waits for the
    // worker, so the variable outlives its last use.
    std::atomic<bool> started = false;
    state->exportEngine.trim = [&](const QString& source, const QString& destination, double start, double end,
                                   std::optional<ExportEngine::Date> date) {
        started = true;
        holdUntilExportCancelled();
        return realTrim(source, destination, start, end, date);
    };
    state->exportAll();
    pumpUntil([&] { return started.load(); });
    // The second start must not even touch the status line, so the recorded texts have to stay the
    // same.
    const QStringList before = statuses;
    state->exportAll(); // ignored while the batch runs
    EXPECT_EQ(statuses, before);
    // Closing the model mid-batch cancels it and waits for its workers.
    state.reset();
    EXPECT_TRUE(outputFolderEntries().isEmpty());
}

// Switching the interface language relaunches the program, which would end
// the batch and leave its clips unexported: while one runs the switch is
// refused as removing and clearing are, and the batch finishes.
TEST_F(ExportRunnerTest, ALanguageSwitchDuringABatchIsRefusedAndTheBatchFinishes)
{
    addClip("a.mp4");
    // Delayed tasks are collected here instead of running on a timer, so the test decides when a
    // relaunch would happen.
    std::vector<std::function<void()>> later;
    int launches = 0;
    int quits = 0;
    Loc::Platform platform;
    platform.clock = &scheduler.manualClock();
    platform.runLater = [&later](double, std::function<void()> task) { later.push_back(std::move(task)); };
    // The count is raised before it is compared, so this always reports a successful launch.
    platform.startNewInstance = [&launches] { return ++launches > 0; };
    platform.quit = [&quits] { ++quits; };
    platform.systemLanguages = [] { return QStringList{"zh-Hans"}; };
    Loc loc(PrefsStore::shared(), UserDefaults::standard(), platform);
    state->watchLanguageSwitches(loc);
    // Takes each task out of the list before running it, because a task may queue another one. The
    // loop ends when nothing is left.
    const auto runLater = [&later] {
        while (!later.empty()) {
            auto task = std::move(later.front());
            later.erase(later.begin());
            task();
        }
    };

    std::atomic<bool> started = false;
    std::atomic<bool> release = false;
    state->exportEngine.trim = [&](const QString& source, const QString& destination, double start, double end,
                                   std::optional<ExportEngine::Date> date) {
        started = true;
        // Held by a flag of its own and not until a cancel, because this batch has to run to its
        // normal end.
        while (!release)
            std::this_thread::sleep_for(5ms);
        return realTrim(source, destination, start, end, date);
    };
    state->exportAll();
    pumpUntil([&] { return started.load(); });

    loc.setLang(AppLang::en);
    // The queued tasks are run as well, so a relaunch that was merely put off would show up in the
    // counts below.
    runLater();
    EXPECT_EQ(loc.lang(), AppLang::system) << "the choice shown stays as it was";
    EXPECT_EQ(state->status(), L("导出进行中，先等它结束"));
    EXPECT_EQ(launches, 0);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(state->isExporting());

    release = true;
    waitForBatchEnd();
    // The refused switch has not cancelled or disturbed the job that was held.
    EXPECT_EQ(sourceNamed("a.mp4").status, SourceItem::Status::done);
    EXPECT_EQ(outputFolderEntries().size(), 1) << outputFolderEntries().join(' ').toStdString();

    // With the batch over the switch goes ahead.
    loc.setLang(AppLang::en);
    runLater();
    EXPECT_EQ(loc.lang(), AppLang::en);
    EXPECT_EQ(launches, 1);
    // The stub refers to local variables of this test, while the model lives until the fixture is
    // taken down, so the stub is dropped first.
    state->exportEngine.trim = nullptr;
}

TEST(ExportErrorText, SystemErrorsFirstThenTheEnginesTexts)
{
    const std::filesystem::path root = testsupport::freshFolder("errors");
    const QString source = q(root / "src.mp4");
    // The source has to exist, since for ENOENT the text depends on whether the source or the
    // output's folder is the one missing.
    QFile(source).open(QIODevice::WriteOnly);
    const QString output = q(root / "out/o.mp4");
    const QString missingFolderOutput = q(root / "nowhere/o.mp4");
    const QString folder = q(root / "out");
    QDir().mkpath(folder);

    // Gives an engine error a chosen system code. The text "detail" must not show where the code
    // has a message of its own.
    auto engine = [](int averror) { return TarnellError::exportFailed("detail").withUnderlyingError(averror); };
    struct Case {
        const char* name;
        // A function and not a finished text, so each message is made inside the loop, next to its
        // own check.
        std::function<QString()> text;
        QString expected;
    };
    // AVERROR makes an errno negative, and the EDQUOT row passes the plain positive one, so both
    // signs have to be understood. EINVAL means a refused name only when the error is marked so;
    // otherwise the engine's description is shown, as for codes without a message. Errors of other
    // types carry no code and are judged by their text: there, "No such file or directory" is
    // reported as a lost source even though the source exists here.
    const std::vector<Case> cases = {
        {"cancelled", [&] { return AppState::exportErrorText(TarnellError::cancelled(), source, output); }, "已取消"},
        {"ENOSPC", [&] { return AppState::exportErrorText(engine(AVERROR(ENOSPC)), source, output); },
            "磁盘空间不足，导出中断"},
        {"EDQUOT as errno", [&] { return AppState::exportErrorText(engine(EDQUOT), source, output); },
            "磁盘空间不足，导出中断"},
        {"EROFS", [&] { return AppState::exportErrorText(engine(AVERROR(EROFS)), source, output); },
            "目标磁盘是只读的：" + folder},
        {"EACCES", [&] { return AppState::exportErrorText(engine(AVERROR(EACCES)), source, output); },
            "没有写入权限：" + folder},
        {"name refused",
            [&] { return AppState::exportErrorText(engine(AVERROR(EINVAL)).withNameRefused(), source, output); },
            L(kNameRefused) + "o.mp4"},
        {"EINVAL from elsewhere", [&] { return AppState::exportErrorText(engine(AVERROR(EINVAL)), source, output); },
            QString::fromStdString(engine(AVERROR(EINVAL)).description())},
        {"EFBIG", [&] { return AppState::exportErrorText(engine(AVERROR(EFBIG)), source, output); },
            L(kTooLarge)},
        {"ENOENT, source gone",
            [&] { return AppState::exportErrorText(engine(AVERROR(ENOENT)), q(root / "gone.mp4"), output); },
            "找不到源文件（外接盘可能已断开）"},
        {"ENOENT, folder gone",
            [&] { return AppState::exportErrorText(engine(AVERROR(ENOENT)), source, missingFolderOutput); },
            "路径不存在：" + q(root / "nowhere")},
        {"engine text", [&] { return AppState::exportErrorText(TarnellError::badRange(), source, output); },
            QString::fromStdString(TarnellError::badRange().description())},
        {"unmapped code", [&] { return AppState::exportErrorText(engine(AVERROR_INVALIDDATA), source, output); },
            QString::fromStdString(engine(AVERROR_INVALIDDATA).description())},
        {"other: no space",
            [&] { return AppState::exportErrorText(std::runtime_error("No space left on device"), source, output); },
            "磁盘空间不足，导出中断"},
        {"other: permission",
            [&] { return AppState::exportErrorText(std::runtime_error("Permission denied"), source, output); },
            "没有写入权限：" + folder},
        {"other: no such file",
            [&] { return AppState::exportErrorText(std::runtime_error("No such file or directory"), source, output); },
            "找不到源文件（外接盘可能已断开）"},
        {"other", [&] { return AppState::exportErrorText(std::runtime_error("Odd failure"), source, output); },
            "Odd failure"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text(), c.expected) << c.name;
}

} // namespace
