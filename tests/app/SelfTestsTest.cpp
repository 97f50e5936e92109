// The editing, project and export self-tests driven on a manual clock, with
// their lines collected instead of printed.
#include "app/SelfTests.h"
#include "app/SelfTestsCost.h"
#include "app/SelfTestsHitProbes.h"
#include "app/SelfTestsRealClick.h"
#include "app/TestViewScript.h"

#include "engine/ExportControl.h"
#include "engine/Trimmer.h"
#include "model/ModelTestSupport.h"
#include "store/PrefsStore.h"
#include "support/Fixtures.h"
#include "support/QtPrinters.h"
#include "ui/timeline/TimelineProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QWindow>
#include <QPointF>
#include <filesystem>
#include <atomic>
#include <fstream>
#include <thread>

using namespace modeltest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Goes through the narrow string form of the path, which Qt decodes as UTF-8.
QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// Fixture that stands in for the running application: the harness gets the model and the manual
// scheduler of the base fixture, its output lines land in two lists, and a request to quit only
// raises a counter. A test therefore checks both what was printed and whether the program would
// have ended, once, twice or not at all.
class SelfTests : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // The preferences are one shared object, so what importCopies sets for one test would
        // otherwise still hold in the next.
        PrefsStore::shared().setPrefs(Prefs{});
        // Looks up the state at each call instead of keeping a pointer, so a test may replace
        // `state` halfway, as the undo cases do, without wiring the harness again.
        harness.model = [this] { return state.get(); };
        harness.scheduler = &scheduler;
        harness.context = &context;
        harness.out = [this](const QString& line) { out.append(line); };
        harness.err = [this](const QString& line) { err.append(line); };
        harness.terminate = [this] { ++terminations; };
    }

    // Sources of the given lengths (25 fps, a keyframe at 0), the first current.
    void addItems(std::initializer_list<std::pair<const char*, QList<Segment>>> items, double duration = 12)
    {
        QList<SourceItem> list;
        for (const auto& [name, kept] : items) {
            SourceItem item = makeItem(QString::fromUtf8(name), duration);
            // An empty list keeps the segment makeItem gave the source, which runs over its full
            // length: 0 to 12 with the default duration.
            if (!kept.isEmpty())
                item.segments = kept;
            list.append(item);
        }
        add(list);
    }

    // Copies of generated clips in a folder of their own, imported as a
    // user would, with exports going to `outputs`.
    void importCopies(const std::string& fixture, const QStringList& names)
    {
        const fs::path folder = testsupport::freshFolder("clips");
        QStringList paths;
        for (const QString& name : names) {
            fs::copy_file(testsupport::fixture(fixture), folder / name.toStdString());
            paths.append(q(folder / name.toStdString()));
        }
        // Kept in a folder apart from the clips, so that the exports can carry the same file names
        // as their sources.
        outputs = testsupport::freshFolder("outputs");
        PrefsStore::shared().update([&](Prefs& prefs) {
            prefs.outputMode = "folder";
            prefs.outputFolder = q(outputs);
            prefs.concurrency = 1;
            prefs.verifyAfterExport = false;
        });
        // Importing runs asynchronously, so the count below holds only once waitForImports has
        // seen the imports through.
        ASSERT_TRUE(waitForImports(*state, [&] { state->importURLs(paths); }));
        ASSERT_EQ(state->sources().size(), names.size());
    }

    // Exports run in real time and report through the Qt event loop, which the manual scheduler
    // does not drive. This pumps the loop in slices of up to 20 ms and gives up after 60 real
    // seconds. Call it before advancing the manual clock to a step that reads the finished batch.
    void waitForBatchEnd()
    {
        QElapsedTimer timer;
        timer.start();
        while (state->isExporting() && timer.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(state->isExporting()) << "the batch did not end";
    }

    // The harness holds its address, so it is declared first and destroyed after the harness.
    QObject context;
    selftests::Harness harness;
    QStringList out;
    QStringList err;
    int terminations = 0;
    // Empty until importCopies has run; tests that look at exported files have to call that first.
    fs::path outputs;
};

// `want` is the complete output in order, so an extra line fails a case just as a missing one
// does.
struct UndoCase {
    const char* name;
    double duration;
    QList<Segment> start;
    QStringList want;
};

// The marks compare with the count the test began with, and need the cuts
// to have happened: a clip that starts with several segments passes, one
// too short to cut does not.
TEST_F(SelfTests, UndoRedoCountsSegmentsAndMarksAgainstTheStartingCount)
{
    // The undo and redo lines show the count after each of the two steps. With two segments at the
    // start, two cuts make 4, two undos give 3 then 2, and two redos give 3 then 4. In the last
    // case no cut happens: every count stays 1, and although that equals the starting count the
    // marks are crosses.
    const UndoCase cases[] = {
        {"a fresh long clip", 12, {},
         {"UNDOTEST 初始 1 段", "UNDOTEST 剪两刀后 3 段", "UNDOTEST 撤销两次 2 → 1 段 ✅",
          "UNDOTEST 重做两次 2 → 3 段 ✅"}},
        {"a restored clip of two segments", 12, segments({{0, 6}, {6, 12}}),
         {"UNDOTEST 初始 2 段", "UNDOTEST 剪两刀后 4 段", "UNDOTEST 撤销两次 3 → 2 段 ✅",
          "UNDOTEST 重做两次 3 → 4 段 ✅"}},
        {"a clip too short to cut", 3, {},
         {"UNDOTEST 初始 1 段", "UNDOTEST 剪两刀后 1 段", "UNDOTEST 撤销两次 1 → 1 段 ❌",
          "UNDOTEST 重做两次 1 → 1 段 ❌"}},
    };
    for (const UndoCase& c : cases) {
        // A new state for each case, so that no source or edit of the case before counts towards
        // the starting number.
        state = std::make_unique<AppState>(scheduler);
        out.clear();
        terminations = 0;
        addItems({{"a.mp4", c.start}}, c.duration);
        selftests::undoRedoTest(harness);
        EXPECT_EQ(out, c.want) << c.name;
        EXPECT_EQ(terminations, 1) << c.name;
    }
}

// Calls the cut twice, first with no source, where it must stay silent, then on a 12 s clip, which
// it cuts into equal thirds at 4 and 8 s.
TEST_F(SelfTests, SplitOnlyLeavesThreeSegmentsWithTheSecondActive)
{
    selftests::splitOnly(harness);
    EXPECT_TRUE(out.isEmpty()) << "nothing to cut without a source";
    addItems({{"a.mp4", {}}}, 12);
    selftests::splitOnly(harness);
    const std::optional<SourceItem> item = state->currentItem();
    ASSERT_TRUE(item);
    QList<std::pair<double, double>> ranges;
    for (const Segment& segment : item->segments)
        ranges.append({segment.inPoint, segment.outPoint});
    EXPECT_EQ(ranges, (QList<std::pair<double, double>>{{0, 4}, {4, 8}, {8, 12}}));
    EXPECT_EQ(item->activeIndex, 1);
    // On the frame grid next to 5.5 s.
    EXPECT_NEAR(state->playhead(), 5.5, 0.05);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(terminations, 0) << "the application keeps running";
}

// The end comes within the call itself: the manual clock is not advanced here, and no timer may be
// left behind.
TEST_F(SelfTests, WithoutASourceTheUndoRedoTestSaysSoAndEnds)
{
    selftests::undoRedoTest(harness);
    EXPECT_EQ(out, QStringList{"UNDOTEST no-item"});
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// Sets apart two kinds of nothing: a model without sources, and no model at all. With an empty
// source list undoTest neither prints nor ends, unlike undoRedoTest, which reports no-item and
// quits.
TEST_F(SelfTests, UndoTestsWaitForASourceAndDoNothingWithoutOne)
{
    selftests::undoTest(harness);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(terminations, 0) << "the application keeps running";

    // From here the model itself is gone, and even undoRedoTest must print nothing and not quit.
    // The checks at the end cover this call together with the three that follow.
    harness.model = [] { return static_cast<AppState*>(nullptr); };
    selftests::undoRedoTest(harness);

    harness.model = [] { return static_cast<AppState*>(nullptr); };
    selftests::dumpSources(harness);
    selftests::exportAllTest(harness);
    selftests::fakeRecents(harness);
    EXPECT_TRUE(out.isEmpty() && err.isEmpty());
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// The first count is taken after a cut and before its undo, hence 2; the undo brings back one
// segment with the full 12 s.
TEST_F(SelfTests, UndoTestPrintsTheCountsAndTheFirstLength)
{
    addItems({{"a.mp4", {}}});
    selftests::undoTest(harness);
    EXPECT_EQ(out, QStringList{"撤销前 段数=2 撤销后 len=12.000 段数=1"});
    EXPECT_EQ(terminations, 1);
}

TEST_F(SelfTests, DumpListsEverySourceWithItsActiveSegment)
{
    addItems({{"a.mp4", segments({{0, 4}, {4.5, 12}})}, {"b.mp4", {}}});
    // Selecting the second segment makes the line show its 4.500 and 12.000 as in and out. With
    // index 0 it would show 0.000 and 4.000, and the choice would go unchecked for a clip whose
    // first segment is active anyway.
    state->updateSources([](QList<SourceItem>& list) { list[0].activeIndex = 1; });
    state->setStatus("就绪");
    selftests::dumpSources(harness);
    EXPECT_EQ(out, (QStringList{"DUMP count=2 project=- status=就绪",
                                "  a.mp4 段数=2 in=4.500 out=12.000  [0.00-4.00] [4.50-12.00]",
                                "  b.mp4 段数=1 in=0.000 out=12.000  [0.00-12.00]"}));
    EXPECT_EQ(terminations, 1);

    out.clear();
    // Only the last part of the project path is printed, and a dash when there is no project. The
    // status set earlier stays, as neither this call nor the emptied list changes it.
    state->setProjectURL("/projects/trip.velmora");
    state->setSources({});
    selftests::dumpSources(harness);
    EXPECT_EQ(out, QStringList{"DUMP count=0 project=trip.velmora status=就绪"});
}

TEST_F(SelfTests, TimesRoundAsPrintfRoundsATieToTheEvenDigit)
{
    // 4.125 and 0.0625 lie exactly halfway (a 24 or 48 fps frame grid has
    // such times): printf keeps the even digit where Qt would round up.
    EXPECT_EQ(selftests::segmentList(segments({{0.125, 4.125}, {4.125, 8.375}}), 2),
              QString("[0.12-4.12] [4.12-8.38]"));
    // With three decimals 0.0625 lies halfway between 0.062 and 0.063, and the even 2 wins. In the
    // check above the same rule sends 8.375 up to 8.38, because there the 7 is odd.
    EXPECT_EQ(selftests::segmentList(segments({{0.0625, 1.0625}}), 3), QString("[0.062-1.062]"));

    // The dump follows the same rounding in both its formats: in=0.0625 becomes 0.062 with three
    // decimals, while the bracket shows 0.06, which is no tie, and 4.125 ends as 4.12.
    addItems({{"a.mp4", segments({{0.0625, 4.125}})}});
    state->setStatus("就绪");
    selftests::dumpSources(harness);
    EXPECT_EQ(out, (QStringList{"DUMP count=1 project=- status=就绪", "  a.mp4 段数=1 in=0.062 out=4.125  [0.06-4.12]"}));
}

TEST_F(SelfTests, SampleRecentExportsReplaceTheListAndLeaveTheApplicationRunning)
{
    // One older record to begin with: had the samples been added to the list instead of replacing
    // it, the size would be 21.
    state->setRecentExports({ExportRecord("old.mp4", "/x/old.mp4", 1, true, true, {})});
    selftests::fakeRecents(harness);
    ASSERT_EQ(state->recentExports().size(), 20);
    const ExportRecord& first = state->recentExports().front();
    EXPECT_EQ(first.name, "sample_clip_01.mp4");
    EXPECT_EQ(first.path, "/tmp/sample_1.mp4");
    EXPECT_EQ(first.bytes, 1'048'576);
    EXPECT_TRUE(first.ok && first.verified);
    // Exact equality is possible because the date comes from the manual clock, which does not move
    // during the test.
    EXPECT_EQ(first.date, scheduler.clock().wallNow());
    EXPECT_EQ(state->recentExports().back().name, "sample_clip_20.mp4");
    EXPECT_EQ(state->recentExports().back().bytes, 20 * 1'048'576);

    // Run on top of the 20 samples, so a size of 16 shows that this one replaces the list as well.
    selftests::fakeRecent(harness);
    ASSERT_EQ(state->recentExports().size(), 16);
    EXPECT_EQ(state->recentExports().front().name, "DJI_20260716091509_0007_D_cut_01.MP4");
    EXPECT_EQ(state->recentExports().front().path, "/tmp/x1");
    EXPECT_EQ(state->recentExports().front().bytes, 33'000'000);
    EXPECT_EQ(state->recentExports().back().bytes, 78'000'000);
    EXPECT_NE(state->recentExports()[0].id, state->recentExports()[1].id);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(terminations, 0);
}

// The harness environment is empty here, so the variable with the demo paths is absent. The test
// must end at once and leave the source in the list, since it would have nothing to import again
// after removing it.
TEST_F(SelfTests, RemovalWithoutDemoPathsSaysSoAndRemovesNothing)
{
    addItems({{"a.mp4", {}}});
    selftests::removalTest(harness);
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(out[0].startsWith("REMOVETEST ")) << out[0].toStdString();
    EXPECT_EQ(state->sources().size(), 1);
    EXPECT_EQ(terminations, 1);
}

TEST_F(SelfTests, RemovalRemovesAllReimportsTheFirstDemoPathThenRemovesOne)
{
    importCopies("h264_aac.mp4", {"a.mp4", "b.mp4"});
    // Two empty entries come first, and the paths stand in the reverse of the list order. The
    // single source reported after the import shows that empty entries are skipped and that only
    // one of the two paths is used.
    harness.environment.insert("TARNELL_DEMO", "::" + state->sources()[1].url() + ":" + state->sources()[0].url());
    // The import inside the removal test finishes in real time, so it is awaited before the manual
    // clock moves on to the steps that count its result.
    ASSERT_TRUE(waitForImports(*state, [&] { selftests::removalTest(harness); }));
    // Stops just short of 3.0 s to show that the test does not end early; the next 0.1 s reaches
    // that point.
    scheduler.advance(2.9);
    EXPECT_EQ(terminations, 0);
    scheduler.advance(0.1);
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(out[0], "移除前: 2 条");
    EXPECT_TRUE(out[1].startsWith("全选移除后: 0 条 · ")) << out[1].toStdString();
    EXPECT_EQ(out[2], "重新导入后: 1 条");
    EXPECT_EQ(out[3], "单条移除后: 0 条");
    EXPECT_EQ(terminations, 1);
}

TEST_F(SelfTests, ExportAllReportsEachSourceByItsStatusName)
{
    importCopies("h264_aac.mp4", {"a.mp4", "b.mp4"});
    selftests::exportAllTest(harness);
    // The start line goes to the error list during the call, while the batch is still running; the
    // report comes later on the other list.
    EXPECT_EQ(err, QStringList{"EXPORTALL-START ok busy=true"});
    // The batch has to end in real time before the manual clock jumps to the report at 6 s. In the
    // other order the report could catch sources that are not done yet.
    waitForBatchEnd();
    scheduler.advance(6.0);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0], "EXPORTALL: " + state->status() + " problem=-");
    EXPECT_EQ(out[1], "  a.mp4 -> a.mp4 [done]");
    EXPECT_EQ(out[2], "  b.mp4 -> b.mp4 [done]");
    EXPECT_TRUE(QFile::exists(q(outputs / "a.mp4")));
    EXPECT_EQ(terminations, 1);
}

TEST_F(SelfTests, ExportAllBlockedClearsTheProblemAndShowsNil)
{
    importCopies("h264_aac.mp4", {"a.mp4"});
    // Has to follow importCopies, which sets a folder that exists. Pointing at a missing one is
    // what keeps the export from starting.
    PrefsStore::shared().update([&](Prefs& prefs) { prefs.outputFolder = q(outputs / "missing"); });
    harness.environment.insert("TARNELL_SNAPSHOT", "");
    selftests::exportAllTest(harness);
    ASSERT_EQ(err.size(), 1);
    EXPECT_TRUE(err[0].startsWith("EXPORTALL-BLOCKED ")) << err[0].toStdString();
    // Longer than the bare prefix, so a reason was printed. The problem is cleared from the state
    // afterwards, which is why the later report shows a dash for it.
    EXPECT_GT(err[0].size(), QString("EXPORTALL-BLOCKED ").size());
    EXPECT_FALSE(state->exportProblem());
    scheduler.advance(6.0);
    EXPECT_EQ(out, (QStringList{"EXPORTALL: " + state->status() + " problem=-", "  a.mp4 -> nil [ready]"}));
    EXPECT_EQ(terminations, 0) << "a snapshot was asked for, even with an empty value";
}

struct LaterLineCase {
    const char* name;
    void (*test)(const selftests::Harness&);
    double seconds;      // when the result lines come
    QStringList tags;    // how they begin
    bool snapshotStays;  // a snapshot asked for keeps the application running
};

// Runs each row twice, with and without a snapshot asked for. A snapshot keeps the application
// running only for the rows that say so; the other two end either way.
TEST_F(SelfTests, WithoutSourcesTheExportTestsStillPrintTheirResultsAtTheirTime)
{
    const LaterLineCase cases[] = {
        {"split test", selftests::splitTest, 5.0, {"RESULT: "}, false},
        {"automatic export", selftests::autoExport, 4.0, {"REPORT: ", "STATUS: "}, false},
        {"split and export", selftests::splitExportTest, 5.0, {"NKTEST 结果: "}, true},
        {"export all", selftests::exportAllTest, 6.0, {"EXPORTALL: "}, true},
    };
    for (const LaterLineCase& c : cases) {
        for (const bool snapshot : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (snapshot ? " with a snapshot" : ""));
            out.clear();
            terminations = 0;
            // Drops the variable that the previous snapshot run put in.
            harness.environment = {};
            if (snapshot)
                harness.environment.insert("TARNELL_SNAPSHOT", "/tmp/shot.png");
            c.test(harness);
            EXPECT_TRUE(out.isEmpty()) << "no segment line without a source";
            // Stops 0.01 s before the due time and then steps onto it, so a line that comes too
            // early fails as surely as one that comes late.
            scheduler.advance(c.seconds - 0.01);
            EXPECT_TRUE(out.isEmpty());
            scheduler.advance(0.01);
            ASSERT_EQ(out.size(), c.tags.size());
            for (qsizetype i = 0; i < out.size(); ++i)
                EXPECT_TRUE(out[i].startsWith(c.tags[i])) << out[i].toStdString();
            // Reads as (snapshot && snapshotStays) ? 0 : 1, because && binds tighter than the
            // conditional.
            EXPECT_EQ(terminations, snapshot && c.snapshotStays ? 0 : 1);
            EXPECT_EQ(scheduler.pendingCount(), 0u);
        }
    }
}

// Cancels a batch while its first job is held open, then checks the final line. The manual clock
// triggers the cancel, while the batch itself winds down in real time, so the test moves between
// the two.
TEST_F(SelfTests, CancelTestCountsWhatTheCancelledBatchLeftInTheFolder)
{
    importCopies("h264_aac.mp4", {"a.mp4", "b.mp4"});
    // Left by an earlier run: one empty file, one that is not.
    std::ofstream(outputs / "left-empty.mp4");
    std::ofstream(outputs / "left-full.mp4") << "data";
    // Atomic because the trim function sets it on another thread while the test thread polls it.
    // Both are captured by reference, so the batch must be over before this test returns.
    std::atomic<bool> started = false;
    state->exportEngine.trim = [&](const QString& source, const QString& destination, double start, double end,
                                   std::optional<ExportEngine::Date> date) {
        started = true;
        // Held inside the first job until the test cancels the batch; the
        // trimmer then refuses to start.
        holdUntilExportCancelled();
        return Trimmer::trim(source.toStdString(), destination.toStdString(), start, end, date);
    };
    selftests::cancelTestIn(harness, q(outputs));
    EXPECT_EQ(err, QStringList{"CANCELTEST start busy=true problem=-"});
    EXPECT_EQ(state->selection().size(), 2) << "every source is selected first";
    // Without this wait the cancel could come before any job had begun, and the case of a job
    // stopped in the middle would not be reached.
    while (!started)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    scheduler.advance(1.0);
    EXPECT_TRUE(ExportControl::shared().isCancelled());
    // The reading waits for the batch to wind down, however long that takes.
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(err.size(), 1);
    waitForBatchEnd();
    // The reading is tried again on the manual clock, so once the batch has ended a short step is
    // enough to bring the last line.
    scheduler.advance(0.1);
    ASSERT_EQ(err.size(), 2);
    // The two files are the ones placed here beforehand, and the empty one of them is the zero.
    // The cancelled jobs must add nothing to either number.
    EXPECT_EQ(err[1], "CANCELTEST status=" + state->status() + " report=" + state->lastReport()
                          + " busy=false files=2 zero=1");
    EXPECT_TRUE(state->lastReport().startsWith("已取消")) << state->lastReport().toStdString();
    EXPECT_EQ(terminations, 1);
}

// `want` holds the number of entries first and then how many of them are empty files.
struct FolderCase {
    const char* name;
    std::function<fs::path(const fs::path&)> make; // builds inside the given folder, answers the folder to count
    selftests::FolderCount want;
};

TEST_F(SelfTests, FolderCountsNeverFollowLinks)
{
    const FolderCase cases[] = {
        {"missing folder", [](const fs::path& root) { return root / "missing"; }, {0, 0}},
        {"empty folder", [](const fs::path& root) { return root; }, {0, 0}},
        {"empty and full files, a hidden one, a folder",
         [](const fs::path& root) {
             // Four entries are made here: the empty file, the hidden one, the full one and the
             // folder. All four count, and only empty.mp4 adds to the second number.
             std::ofstream(root / "empty.mp4");
             std::ofstream(root / ".hidden") << "x";
             std::ofstream(root / "full.mp4") << "data";
             fs::create_directory(root / "sub");
             return root;
         },
         {4, 1}},
        {"a link to an empty file counts with its own size",
         [](const fs::path& root) {
             std::ofstream(root / "empty.mp4");
             fs::create_directory(root / "in");
             // A symbolic link's own size is the length of the path it stores, which is not zero.
             // Following it to the empty target would give {1, 1} instead.
             fs::create_symlink(root / "empty.mp4", root / "in" / "link.mp4");
             return root / "in";
         },
         {1, 0}},
        {"a linked folder is not read",
         [](const fs::path& root) {
             // The target holds two entries, this file and the link itself, so reading through the
             // link would give {2, 0}.
             std::ofstream(root / "full.mp4") << "data";
             fs::create_directory_symlink(root, root / "linked");
             return root / "linked";
         },
         {0, 0}},
    };
    for (const FolderCase& c : cases) {
        const fs::path folder = c.make(testsupport::freshFolder("count"));
        EXPECT_EQ(selftests::countFolder(q(folder)), c.want) << c.name;
    }
}

TEST(SwitchRounds, ReadsTheVariableWithAFloorOfOneAndEightOtherwise)
{
    struct Case {
        const char* value; // null: unset
        int64_t rounds;
    };
    // Two different fallbacks: a number below one is raised to 1, while text that is no number,
    // such as " 3" with its leading blank, counts as unset and gives 8.
    for (const Case& c : {Case{nullptr, 8}, Case{"3", 3}, Case{"0", 1}, Case{"-3", 1}, Case{"abc", 8}, Case{"+2", 2},
                          Case{" 3", 8}}) {
        QProcessEnvironment environment;
        if (c.value)
            environment.insert("SWITCH_ROUNDS", c.value);
        EXPECT_EQ(selftests::switchRounds(environment), c.rounds) << (c.value ? c.value : "unset");
    }
}

TEST(PointFile, TakesExactlyTwoBlankSeparatedNumbers)
{
    struct Case {
        const char* text;
        std::optional<QPointF> point;
    };
    // The text is split at blanks, pieces that are no number are dropped, and exactly two numbers
    // must remain. "100 200\n" fails since "200\n" is no number and only 100 is left; "100\t200"
    // is a single piece and leaves none.
    const Case cases[] = {
        {"100 200", QPointF(100, 200)},
        {"  100   200 ", QPointF(100, 200)},
        {"100.5 -3", QPointF(100.5, -3)},
        {"100 200\n", std::nullopt},  // a line feed is no separator
        {"100 200 300", std::nullopt},
        {"100", std::nullopt},
        {"100\t200", std::nullopt},
        {"x 100 y 200", QPointF(100, 200)}, // pieces that are no number are dropped
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selftests::parsePointText(QString::fromUtf8(c.text)), c.point) << c.text;
}

TEST(PointFile, IsNeverReadThroughASymbolicLink)
{
    const std::filesystem::path folder = testsupport::freshFolder("pointfile");
    const std::filesystem::path real = folder / "real.txt";
    QFile file(QString::fromStdString(real.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("10 20");
    // Closing writes out the buffered text, which the read that follows depends on.
    file.close();
    // The plain file has to be readable first; otherwise the refusal of the link to it further
    // down would prove nothing.
    EXPECT_EQ(selftests::readPointFile(QString::fromStdString(real.string())), QPointF(10, 20));
    std::filesystem::create_symlink(real, folder / "cut.txt");
    EXPECT_FALSE(selftests::readPointFile(QString::fromStdString((folder / "cut.txt").string())));
    EXPECT_FALSE(selftests::readPointFile(QString::fromStdString((folder / "missing.txt").string())));
}

// The real-click probe on the manual clock: presses are logged as they come,
// the rectangle is announced at 3 s and the file follows the probe from one
// interval later, and the 16 s step ends the program even without a model.
TEST_F(SelfTests, RealClickLogsPressesPublishesTheClusterAndEndsAtSixteenSeconds)
{
    const QString clusterFile = selftests::probeFilePath("cluster.txt");
    // A file left by an earlier run would fail the check that nothing is written at the start.
    QFile::remove(clusterFile);
    TimelineProbe& probe = TimelineProbe::shared();
    // The probe is shared by the whole process, so its rectangle is saved here and put back at the
    // end.
    const QRectF before = probe.zoomClusterFrame;
    probe.zoomClusterFrame = QRectF(912, 41.5, 190, 22);
    state->timelineZoom = 2.5;
    selftests::realClickProbe(harness);

    QWindow window;
    window.setTitle("Velmora");
    // sendEvent delivers the press before it returns, so the log can be checked right after the
    // calls without running an event loop.
    const auto press = [&window](Qt::MouseButton button, QPointF at) {
        QMouseEvent event(QEvent::MouseButtonPress, at, at, at, button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    };
    press(Qt::LeftButton, QPointF(100.9, 50.2));
    press(Qt::RightButton, QPointF(1, 1));
    window.setTitle(QString());
    press(Qt::LeftButton, QPointF(-3.7, 4));
    // The right button leaves no line. Coordinates are cut towards zero, so 100.9 becomes 100 and
    // -3.7 becomes -3, where rounding down would give -4. A window without a title shows as a
    // dash.
    EXPECT_EQ(err, (QStringList{"MOUSEDOWN at 100,50 window=Velmora", "MOUSEDOWN at -3,4 window=-"}));
    err.clear();

    scheduler.advance(3.0);
    EXPECT_EQ(err, QStringList{"REALCLICK cluster=(912.0, 41.5, 190.0, 22.0)"});
    EXPECT_FALSE(QFile::exists(clusterFile)) << "the first write is one interval after the start";
    // Moved after the announcement, so the file can hold these numbers only if each write reads
    // the probe afresh.
    probe.zoomClusterFrame = QRectF(900, 40, 190, 22);
    scheduler.advance(0.3);
    QFile file(clusterFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "900.0 40.0 190.0 22.0");
    EXPECT_EQ(terminations, 0);

    // 3.0 + 0.3 + 12.7 s add up to the 16 s at which the program ends.
    scheduler.advance(12.7);
    EXPECT_EQ(err.last(), "REALCLICK 最终 zoom=2.5");
    EXPECT_EQ(terminations, 1);

    // Once more without a model: no zoom line, but the end all the same.
    err.clear();
    // The second run starts its own 16 s on the same clock and announces the moved rectangle. The
    // exact list shows that the zoom line is gone, and the counter goes from 1 to 2.
    harness.model = [] { return static_cast<AppState*>(nullptr); };
    selftests::realClickProbe(harness);
    scheduler.advance(16.0);
    EXPECT_EQ(err, QStringList{"REALCLICK cluster=(900.0, 40.0, 190.0, 22.0)"});
    EXPECT_EQ(terminations, 2);
    probe.zoomClusterFrame = before;
}

// The name is first taken by a link to another file. The write must put a regular file in the
// link's place and leave the link's target as it was.
TEST(ClusterFile, ReplacesWhateverLiesAtItsNameWithoutFollowingALink)
{
    const fs::path folder = testsupport::freshFolder("clusterfile");
    const fs::path elsewhere = folder / "elsewhere.txt";
    std::ofstream(elsewhere) << "keep";
    fs::create_symlink(elsewhere, folder / "cluster.txt");
    ASSERT_TRUE(selftests::writeClusterFile(q(folder / "cluster.txt"), QRectF(0, 0, 0, 0)));
    EXPECT_FALSE(fs::is_symlink(folder / "cluster.txt"));
    std::ifstream kept(elsewhere);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
    std::ifstream written(folder / "cluster.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "0.0 0.0 0.0 0.0");
    // The mask keeps only the permission bits for owner, group and others; the file must be
    // readable and writable by its owner alone.
    EXPECT_EQ(fs::status(folder / "cluster.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The parent folder is not created on demand: a missing one makes the write report failure.
    EXPECT_FALSE(selftests::writeClusterFile(q(folder / "missing" / "cluster.txt"), QRectF()));
}

TEST(TestViewScript, TakesExactlyTwoCommaSeparatedNumbers)
{
    using View = std::optional<std::pair<double, double>>;
    struct Case {
        const char* value;
        View view;
    };
    // The rule is that of the point file with commas as separators: empty pieces and pieces that
    // are no number drop out, and two numbers must remain. Here, though, blanks and tabs around a
    // number are ignored, so "\t8 ,, 12.5\t" gives 8 and 12.5, while a third number makes the
    // value invalid.
    const Case cases[] = {
        {"8, 12.5", View({8, 12.5})},
        {"8,12.5", View({8, 12.5})},
        {"\t8 ,, 12.5\t", View({8, 12.5})},
        {"8", std::nullopt},
        {"8,x,12.5", View({8, 12.5})},
        {"8,12.5,3", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testview::parse(QString::fromUtf8(c.value)), c.view) << c.value;
}

} // namespace
