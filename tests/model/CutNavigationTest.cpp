/*
 * Checks the cut points of the primary source and the jumps between them. The boundaries come from
 * the source's segments, with near duplicates merged, and a jump picks the nearest one that lies
 * more than half a frame away from the playhead. Tests place the playhead through its shared store
 * and read the result back from the state.
 */
#include "ModelTestSupport.h"

#include <cstdio>
#include <cstdlib>

using namespace modeltest;

namespace {

class Cuts : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        SourceItem item = makeItem("a.mp4", 10);
        // The gap from 4 to 4.0005 is half a millisecond, so both edges count as a single cut at
        // 4.
        item.segments = segments({{0, 4}, {4.0005, 10}});
        add({item});
    }
};

TEST_F(Cuts, BoundariesMergeCutsWithinOneMillisecond)
{
    EXPECT_EQ(state->cutBoundaries(), (QList<double>{0, 4, 10}));

    // Each value is compared with the last one kept, not with its neighbour:
    // 1.0, 1.0009 and 1.0018 keep 1.0 and 1.0018.
    SourceItem chained = makeItem("b.mp4", 10);
    chained.segments = segments({{1.0, 1.0009}, {1.0018, 10}});
    state->setSources({chained});
    state->setPrimaryID(chained.id());
    // No segment begins at 0, yet it is listed: the start of the source is a boundary of its own.
    EXPECT_EQ(state->cutBoundaries(), (QList<double>{0, 1.0, 1.0018, 10}));
}

TEST_F(Cuts, JumpsUseStrictComparisonsWithHalfAFrameMargin)
{
    struct Step {
        const char* name;
        double from;
        bool next;
        double want;
    };
    // Half a frame is 0.02 s here. From 3.96 the next cut must exceed 3.98, so 4 qualifies; from
    // 3.99 it must exceed 4.01, so 4 is skipped for 10. Backwards from 4.04 the limit is 4.02, and
    // 4 is below it.
    const Step steps[] = {
        {"4 is not past 4 + 0.02", 4.0, true, 10},
        {"previous from 4", 4.0, false, 0},
        {"one frame before 4", 3.96, true, 4},
        {"under half a frame before 4 is too close", 3.99, true, 10},
        {"at the end, next stays at the end", 10, true, 10},
        {"at 0, previous stays at 0", 0, false, 0},
        {"previous from the end", 10, false, 4},
        {"previous just past a cut", 4.04, false, 4},
    };
    for (const Step& s : steps) {
        PlayheadStore::shared().setValue(s.from);
        if (s.next)
            state->jumpToNextCut();
        else
            state->jumpToPreviousCut();
        EXPECT_DOUBLE_EQ(state->playhead(), s.want) << s.name;
    }
}

TEST_F(Cuts, SlowRatesUseHalfAFrameAsTheMargin)
{
    SourceItem slow = makeItem("slow.mp4", 20, 1, 2); // 2-second frames: margin 1 s
    slow.segments = segments({{0, 6}, {6, 20}});
    state->setSources({slow});
    state->setPrimaryID(slow.id());
    PlayheadStore::shared().setValue(5.0);
    state->jumpToNextCut();
    EXPECT_EQ(state->playhead(), 20); // 6 is not past 5 + 1; lands on the 2-s grid at 20
    // From 4 the limit is 5, so the cut at 6 is now far enough away.
    PlayheadStore::shared().setValue(4.0);
    state->jumpToNextCut();
    EXPECT_EQ(state->playhead(), 6);
}

TEST_F(ModelTest, WithoutASourceNextStaysAndPreviousGoesToZero)
{
    EXPECT_TRUE(state->cutBoundaries().isEmpty());
    PlayheadStore::shared().setValue(3.5);
    state->jumpToNextCut();
    EXPECT_EQ(state->playhead(), 3.5);
    state->jumpToPreviousCut();
    EXPECT_EQ(state->playhead(), 0);
}

TEST_F(Cuts, DevLineOnlyWhenTheSwitchIsExactlyOne)
{
    for (const char* value : {"1", "true"}) {
        ::setenv("QUENBY_DEV", value, 1);
        PlayheadStore::shared().setValue(4.0);
        testing::internal::CaptureStderr();
        state->jumpToNextCut();
        const std::string err = testing::internal::GetCapturedStderr();
        if (std::string(value) == "1")
            EXPECT_EQ(err, "KEYCUT next → 10.00\n");
        else
            EXPECT_EQ(err, "");
    }
    ::setenv("QUENBY_DEV", "1", 1);
    // The last pass of the loop left the playhead at 10, so the previous cut is 4.
    testing::internal::CaptureStderr();
    state->jumpToPreviousCut();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "KEYCUT prev → 4.00\n");
    ::unsetenv("QUENBY_DEV");
}

} // namespace
