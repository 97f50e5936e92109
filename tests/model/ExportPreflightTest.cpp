// The pre-export check: missing folder, missing write permission, too little
// room for this batch, and the forcing hook.
#include "ModelTestSupport.h"

#include "model/ExportPreflight.h"
#include "system/ByteCount.h"
#include "system/SystemCalls.h"
#include "store/PrefsStore.h"
#include "support/WithoutCapabilities.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

using namespace modeltest;

namespace {

// Tail of the missing-folder message alone; the permission and free-space messages end without it.
// Whole texts are compared, so its line breaks and punctuation have to match the program's
// exactly.
const QString kLocationHint = QStringLiteral("\n\n如果目标在外接磁盘上，请先连接磁盘，或在右栏「位置」里重新选择。");

// Takes id and url from the listed source, which lets the check trace a job back to its clip.
// Start and end are given apart from the item's segments, and nothing here compares the two.
Job jobFor(const SourceItem& item, double start, double end, const QString& output)
{
    Job job;
    job.sourceID = item.id();
    job.url = item.url();
    job.start = start;
    job.end = end;
    job.output = output;
    job.label = "x";
    return job;
}

// Runs the check against real folders but made-up numbers. A FileSystem member left unset falls
// back to the real query, so a test replaces just the answers it needs to control.
class ExportPreflightTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // Cleared before and after each test, so that neither the caller's environment nor an
        // earlier test can force a problem.
        qunsetenv("TARNELL_FORCE_EXPORT_PROBLEM");
        // Sizes and free space come from the test, paths from a real folder.
        fileSystem.fileSize = [this](const QString& file) -> std::optional<int64_t> {
            // The map is read at call time, so a test may fill it after SetUp. A path without an
            // entry answers nullopt, like a file whose size cannot be read.
            const auto found = sizes.find(file);
            if (found == sizes.end())
                return std::nullopt;
            return found->second;
        };
        fileSystem.freeBytes = [this](const QString&) { return free; };
    }
    void TearDown() override { qunsetenv("TARNELL_FORCE_EXPORT_PROBLEM"); }

    std::optional<QString> check(const QList<Job>& jobs, const QList<SourceItem>& sources, bool forced = false) const
    {
        return exportpreflight::check(jobs, sources, fileSystem, forced);
    }

    QTemporaryDir dir;
    exportpreflight::FileSystem fileSystem;
    std::map<QString, int64_t> sizes;
    // With 0 bytes free a check passes only while its estimate is 0 too, which holds as long as a
    // test lists no sizes.
    std::optional<int64_t> free = 0;
};

TEST_F(ExportPreflightTest, MissingFolderOrAFileInItsPlace)
{
    const SourceItem item("/clips/a.mp4", makeInfo(10));
    // Two levels are missing, and the message must name the job's own folder, not the nearest
    // parent that exists.
    const QString missing = dir.path() + "/gone/deeper";
    EXPECT_EQ(check({jobFor(item, 0, 1, missing + "/a.mp4")}, {item}),
        QStringLiteral("找不到输出位置：\n") + missing + kLocationHint);

    const QString file = dir.path() + "/plain";
    // The path exists but is no directory, which has to count as missing just the same.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_EQ(check({jobFor(item, 0, 1, file + "/a.mp4")}, {item}),
        QStringLiteral("找不到输出位置：\n") + file + kLocationHint);
}

// The folder's mode bits hold for root too: the check runs without
// capabilities.
TEST_F(ExportPreflightTest, FolderWithoutWritePermission)
{
    const QString locked = dir.path() + "/locked";
    QDir().mkpath(locked);
    ::chmod(QFile::encodeName(locked).constData(), 0555);
    const SourceItem item("/clips/a.mp4", makeInfo(10));
    std::optional<QString> problem;
    // The result is carried out by reference and judged later, so the folder gets its mode back
    // before a failed assertion can leave the test. The empty FileSystem makes the check ask the
    // real system.
    const bool unprivileged = testsupport::runWithoutCapabilities([&] {
        problem = exportpreflight::check({jobFor(item, 0, 1, locked + "/a.mp4")}, {item}, {}, false);
    });
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    ASSERT_TRUE(unprivileged) << "could not give up the capabilities";
    EXPECT_EQ(problem, QStringLiteral("没有写入权限：\n") + locked);
}

TEST_F(ExportPreflightTest, InjectedReadOnlyFolder)
{
    // Replaces the real permission query, so the refusal is seen even where the user may write to
    // the folder.
    fileSystem.isWritable = [](const QString&) { return false; };
    const SourceItem item("/clips/a.mp4", makeInfo(10));
    EXPECT_EQ(check({jobFor(item, 0, 1, dir.path() + "/a.mp4")}, {item}), QStringLiteral("没有写入权限：\n") + dir.path());
}

TEST_F(ExportPreflightTest, EstimateCountsOnlyThisBatch)
{
    SourceItem exported("/clips/a.mp4", makeInfo(60));
    // 10 s and 20 s kept of 60 s is half the clip: half of 1,000,000,000 bytes gives the
    // 500,000,000 expected below.
    exported.segments = segments({{0, 10}, {30, 50}});
    const SourceItem unrelated("/clips/huge.mp4", makeInfo(60));
    SourceItem tooLong("/clips/long.mp4", makeInfo(10));
    // The overlapping segments add up to 8 + 7 = 15 s of a 10 s clip. By plain proportion that
    // would be 10,500 bytes, so the estimate has to stop at the file's 7,000.
    tooLong.segments = segments({{0, 8}, {2, 9}});
    const SourceItem noDuration("/clips/zero.mp4", makeInfo(0));
    const SourceItem vanished("/clips/vanished.mp4", makeInfo(10));
    sizes = {{"/clips/a.mp4", 1'000'000'000}, {"/clips/huge.mp4", 10'000'000'000}, {"/clips/long.mp4", 7'000},
        {"/clips/zero.mp4", 5'000}};
    const QList<SourceItem> listed{exported, unrelated, tooLong, noDuration, vanished};
    const QString out = dir.path() + "/o.mp4";

    const QList<Job> first{jobFor(exported, 0, 10, out), jobFor(exported, 30, 50, out)};
    EXPECT_EQ(exportpreflight::estimatedBytes(first, listed, fileSystem), 500'000'000);
    // Segments that together outlast the clip count its whole size, no more.
    EXPECT_EQ(exportpreflight::estimatedBytes({jobFor(tooLong, 0, 8, out), jobFor(tooLong, 2, 9, out)}, listed, fileSystem),
        7'000);
    // A duration of 0 gives no share to work out and a vanished file has no size; both add nothing
    // instead of failing the check.
    EXPECT_EQ(exportpreflight::estimatedBytes({jobFor(noDuration, 0, 1, out), jobFor(vanished, 0, 1, out)}, listed, fileSystem),
        0);
    // A job refused at planning writes nothing.
    Job refused = jobFor(exported, 0, 10, out);
    refused.refusal = "no";
    EXPECT_EQ(exportpreflight::estimatedBytes({refused}, listed, fileSystem), 0);

    // The limit itself: free space equal to the estimate passes, and one byte less is refused.
    free = 500'000'000;
    EXPECT_EQ(check(first, listed), std::nullopt);
    free = 499'999'999;
    EXPECT_EQ(check(first, listed), QStringLiteral("磁盘空间不足：\n剩余 ") + formatByteCount(499'999'999)
            + QStringLiteral("，预计需要 ") + formatByteCount(500'000'000) + QStringLiteral("。\n\n可以清理空间，或在右栏换一个位置。"));
    // Both figures round to 500 MB, so the user may read two equal numbers in a refusal. The
    // literal also pins the format, which the line above takes from formatByteCount.
    EXPECT_EQ(check(first, listed), QStringLiteral("磁盘空间不足：\n剩余 500 MB，预计需要 500 MB。\n\n可以清理空间，或在右栏换一个位置。"));
    // Unreadable free space and an empty estimate both pass.
    free = std::nullopt;
    EXPECT_EQ(check(first, listed), std::nullopt);
    free = 0;
    EXPECT_EQ(check({jobFor(vanished, 0, 1, out)}, listed), std::nullopt);
}

// Many FUSE mounts and some network shares report a volume of 0 blocks: no
// size at all, which is no full disk. A volume that reports its blocks is
// still measured.
TEST_F(ExportPreflightTest, AVolumeThatReportsNoSizeIsNotCalledFull)
{
    // The one segment covers the whole clip, so the estimate is the full 1,000,000 bytes.
    SourceItem item("/clips/a.mp4", makeInfo(10));
    item.segments = segments({{0, 10}});
    sizes = {{"/clips/a.mp4", 1'000'000}};
    fileSystem.freeBytes = nullptr; // the real query, over the volume's own answer
    const QList<Job> jobs{jobFor(item, 0, 10, dir.path() + "/a.mp4")};
    struct Case {
        fsblkcnt_t blocks;
        fsblkcnt_t available;
        std::optional<QString> problem;
    };
    // With blocks of 4096 bytes, 10 free ones make 40,960 bytes, too few for 1,000,000, while 1000
    // make 4,096,000 and pass. The first row has no blocks at all and must count as unknown, not
    // as 0 bytes free.
    const Case cases[] = {
        {0, 0, std::nullopt},
        {1000, 10, QStringLiteral("磁盘空间不足：\n剩余 ") + formatByteCount(40'960) + QStringLiteral("，预计需要 ")
                + formatByteCount(1'000'000) + QStringLiteral("。\n\n可以清理空间，或在右栏换一个位置。")},
        {1000, 1000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blocks) + " blocks, " + std::to_string(c.available) + " free");
        files::SystemCalls volume;
        volume.statvfs = [&c](const char*, struct statvfs* info) {
            *info = {};
            // Both block sizes, and both free counts below, get the same value, so the result does
            // not hang on which of the pair the query reads.
            info->f_bsize = info->f_frsize = 4096;
            info->f_blocks = c.blocks;
            info->f_bfree = info->f_bavail = c.available;
            return 0;
        };
        files::SystemCallsOverride reported(volume);
        EXPECT_EQ(check(jobs, {item}), c.problem);
    }
}

TEST_F(ExportPreflightTest, ForcingHookAnswersOnlyToOne)
{
    const SourceItem item("/clips/a.mp4", makeInfo(10));
    const QString fine = dir.path() + "/a.mp4";
    // The forced flag wins over a folder that is fine, and the message names a fixed path instead
    // of the job's own.
    EXPECT_EQ(check({jobFor(item, 0, 1, fine)}, {item}, true),
        QStringLiteral("找不到输出位置：\n/Volumes/Backup/Velmora 导出") + kLocationHint);

    add({SourceItem(dir.path() + "/src.mp4", makeInfo(10))});
    state->exportFileSystem = fileSystem;
    // Only the exact text 1 switches the hook on. Any other value, even one that reads as yes,
    // leaves the normal check in charge, and that passes here because no sizes are listed.
    qputenv("TARNELL_FORCE_EXPORT_PROBLEM", "true");
    EXPECT_EQ(state->preflightExport({jobFor(item, 0, 1, fine)}), std::nullopt);
    qputenv("TARNELL_FORCE_EXPORT_PROBLEM", "1");
    EXPECT_EQ(state->preflightExport({jobFor(item, 0, 1, fine)}),
        QStringLiteral("找不到输出位置：\n/Volumes/Backup/Velmora 导出") + kLocationHint);
}

TEST_F(ExportPreflightTest, AProblemStopsTheStartAndChangesNothingElse)
{
    PrefsStore::shared().update([&](Prefs& prefs) {
        prefs.outputMode = "folder";
        prefs.outputFolder = dir.path() + "/not-there";
    });
    add({SourceItem(dir.path() + "/a.mp4", makeInfo(10))});
    state->setStatus("before");
    // Counts the signal as well as reading the final state, so a model that turned busy for a
    // moment and back would be caught.
    Counter busy(state.get(), &AppState::isBusyWillChange);
    state->exportCurrent();
    // The answer is there as soon as exportCurrent returns, with no event loop run in between. It
    // goes to exportProblem, and the status line keeps its old text.
    EXPECT_EQ(state->exportProblem(),
        QStringLiteral("找不到输出位置：\n") + dir.path() + "/not-there" + kLocationHint);
    EXPECT_FALSE(state->isBusy());
    EXPECT_EQ(busy.count, 0);
    EXPECT_EQ(state->status(), "before");
    EXPECT_EQ(state->sources()[0].status, SourceItem::Status::ready);
    EXPECT_EQ(state->exportTotal(), 0);
}

} // namespace
