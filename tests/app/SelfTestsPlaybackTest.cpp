// The keyboard, frame-stepping and playback self-tests on a manual clock and
// a recording player: what they do with a missing source or segment, and
// which segment they pick. The end-to-end runs (SelfTestRunsTest.cpp) show
// their lines on a real clip.
#include "app/SelfTestsKeyboard.h"
#include "app/SelfTestsPlayback.h"

#include "model/ModelTestSupport.h"
#include "store/PrefsStore.h"
#include "support/FakePlayer.h"
#include "support/QtPrinters.h"

using namespace modeltest;

namespace {

class PlaybackSelfTests : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        PrefsStore::shared().setPrefs(Prefs{});
        state->makePlayer = [this](const SourceItem&, double) { return player; };
        harness.model = [this] { return state.get(); };
        harness.scheduler = &scheduler;
        harness.context = &context;
        harness.out = [this](const QString& line) { out.append(line); };
        harness.err = [this](const QString& line) { err.append(line); };
        harness.terminate = [this] { ++terminations; };
    }

    void addSource(const QList<Segment>& kept)
    {
        SourceItem item = makeItem("a.mp4", 12);
        item.segments = kept;
        add({item});
    }

    std::shared_ptr<testsupport::FakePlayer> player = std::make_shared<testsupport::FakePlayer>();
    QObject context;
    selftests::Harness harness;
    QStringList out;
    QStringList err;
    int terminations = 0;
};

struct NoItemCase {
    const char* name;
    void (*test)(const selftests::Harness&);
    QList<Segment> kept; // empty: no source at all
    QString line;
    bool onErr = false;
};

// A test that finds nothing to act on says so in one line and ends, rather
// than reading a segment that is not there or leaving the program running.
TEST_F(PlaybackSelfTests, WithoutWhatTheyNeedTheTestsPrintNoItemAndEnd)
{
    const NoItemCase cases[] = {
        {"cut jumps", selftests::cutJumpAndPanTest, {}, "KEYTEST no-item"},
        {"frame steps", selftests::frameStepTest, {}, "STEPTEST no-item", true},
        {"follow", selftests::followTest, {}, "FOLLOWTEST no-item"},
        {"scrub", selftests::scrubTest, {}, "SCRUBTEST no-item"},
        {"segment start", selftests::segmentStartTest, {}, "PLAYSEGTEST no-item"},
        {"segment start, one segment", selftests::segmentStartTest, segments({{0, 12}}), "PLAYSEGTEST no-item"},
        {"play all", selftests::playAllTest, {}, "PLAYALL no-item"},
        {"play after cut", selftests::playAfterCutTest, {}, "PLAYCUT no-item"},
        {"segment report", selftests::segmentReport, {}, "PLAYTEST no-item"},
        {"multi-source, empty list", selftests::multiSourceTest, {}, "PLAYMULTI done"},
    };
    for (const NoItemCase& c : cases) {
        state = std::make_unique<AppState>(scheduler);
        if (!c.kept.isEmpty())
            addSource(c.kept);
        out.clear();
        err.clear();
        terminations = 0;
        const size_t pending = scheduler.pendingCount();
        c.test(harness);
        EXPECT_EQ(c.onErr ? err : out, QStringList{c.line}) << c.name;
        EXPECT_TRUE((c.onErr ? out : err).isEmpty()) << c.name;
        EXPECT_EQ(terminations, 1) << c.name;
        EXPECT_EQ(scheduler.pendingCount(), pending) << c.name << ": nothing left to run";
    }
}

TEST_F(PlaybackSelfTests, WithTheModelGoneNothingHappens)
{
    harness.model = [] { return static_cast<AppState*>(nullptr); };
    for (auto* test : {selftests::cutJumpAndPanTest, selftests::shuttleKeyTest, selftests::keyframeStepTest,
                       selftests::frameStepTest, selftests::followTest, selftests::scrubTest,
                       selftests::segmentStartTest, selftests::playAllTest, selftests::multiSourceTest,
                       selftests::playAfterCutTest, selftests::segmentReport, selftests::rangeStopReport})
        test(harness);
    EXPECT_TRUE(out.isEmpty() && err.isEmpty());
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// QUENBY_PLAYTEST_SEG: a signed decimal; absent, empty or no number is 0,
// beyond the last segment the last, below 0 none.
TEST_F(PlaybackSelfTests, SegmentReportPlaysTheSegmentTheVariableNames)
{
    const struct {
        std::optional<QString> value;
        QString first;
    } cases[] = {
        {std::nullopt, "PLAYTEST seg0 in=0.00 out=2.00 count=3 mode=segment"},
        {"", "PLAYTEST seg0 in=0.00 out=2.00 count=3 mode=segment"},
        {"one", "PLAYTEST seg0 in=0.00 out=2.00 count=3 mode=segment"},
        {"+1", "PLAYTEST seg0 in=2.00 out=5.00 count=3 mode=segment"},
        {"99", "PLAYTEST seg0 in=5.00 out=12.00 count=3 mode=segment"},
        {"-1", "PLAYTEST no-item"},
        {"-9223372036854775808", "PLAYTEST no-item"},
    };
    for (const auto& [value, first] : cases) {
        state = std::make_unique<AppState>(scheduler);
        state->makePlayer = [this](const SourceItem&, double) { return player; };
        addSource(segments({{0, 2}, {2, 5}, {5, 12}}));
        out.clear();
        harness.environment = QProcessEnvironment();
        if (value)
            harness.environment.insert("QUENBY_PLAYTEST_SEG", *value);
        selftests::segmentReport(harness);
        ASSERT_FALSE(out.isEmpty());
        EXPECT_EQ(out[0], first) << value.value_or("(absent)").toStdString();
        scheduler.advance(20);
    }
}

// The fourth segment, or the last of two or three; the second check plays
// the second segment from inside it.
TEST_F(PlaybackSelfTests, SegmentStartTestTargetsTheFourthSegmentOrTheLast)
{
    const struct {
        QList<Segment> kept;
        QString target;
    } cases[] = {
        {segments({{0, 2}, {2, 12}}), "PLAYSEGTEST target=1 want=2.00 headBefore=3.00 "},
        {segments({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 12}}), "PLAYSEGTEST target=3 want=3.00 headBefore=3.00 "},
    };
    for (const auto& [kept, target] : cases) {
        state = std::make_unique<AppState>(scheduler);
        state->makePlayer = [this](const SourceItem&, double) { return player; };
        addSource(kept);
        out.clear();
        terminations = 0;
        selftests::segmentStartTest(harness);
        scheduler.advance(0.6);
        ASSERT_EQ(out.size(), 1);
        EXPECT_TRUE(out[0].startsWith(target)) << out[0].toStdString();
        scheduler.advance(0.6);
        ASSERT_EQ(out.size(), 2);
        EXPECT_TRUE(out[1].startsWith("PLAYSEGTEST2 seg=1 ")) << out[1].toStdString();
        EXPECT_EQ(terminations, 1);
    }
}

// A reading taken while playing counts its wait from when the playhead began
// to move, not from when the playback was asked for: a slow start must not
// shorten what it measures.
TEST_F(PlaybackSelfTests, ReadingsWhilePlayingCountFromWhenThePlayingBegan)
{
    const struct {
        const char* name;
        void (*test)(const selftests::Harness&);
        double waitSeconds;
        QString tag;
    } cases[] = {
        {"play all", selftests::playAllTest, 0.6, "PLAYALL seg=0 "},
        {"play after cut", selftests::playAfterCutTest, 0.6, "PLAYCUT round=0 "},
        {"segment report", selftests::segmentReport, 3.0, "PLAYTEST after1 "},
        {"range stop", selftests::rangeStopReport, 3.5, "PLAY AFTER 3.5s "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state = std::make_unique<AppState>(scheduler);
        state->makePlayer = [this](const SourceItem&, double) { return player; };
        addSource(segments({{0, 2}, {2, 12}}));
        out.clear();
        c.test(harness);
        const qsizetype printed = out.size();
        const double start = state->playhead();
        // The model starts playing at its fallback, 0.45 s on; the picture
        // stays where it was.
        scheduler.advance(1.0);
        EXPECT_EQ(out.size(), printed) << "read before the playing began";
        player->tick(start + 0.2);
        scheduler.advance(c.waitSeconds - 0.05);
        EXPECT_EQ(out.size(), printed) << "read before its wait ran out";
        scheduler.advance(0.1);
        ASSERT_EQ(out.size(), printed + 1);
        EXPECT_TRUE(out.last().startsWith(c.tag)) << out.last().toStdString();
        scheduler.advance(60);
        player->pendingCompletions.clear();
    }
}

} // namespace
