/*
 * Checks the two ways the model tidies segment lists. sanitizeSegments goes over the sources,
 * sorts each list, pulls overlapping In points up and drops what is too short, without a word to
 * the user. cleanSegments takes the index of one source, only drops segments shorter than about a
 * frame, and reports what it removed through the status and a zoom tick. Both put one whole-length
 * segment in place of a list that would end up empty. The table tests load each case with
 * setSources, run the call once and compare ranges, active index, status and tick.
 */
#include "ModelTestSupport.h"

#include "store/Loc.h"

using namespace modeltest;

namespace {

using Ranges = std::vector<std::pair<double, double>>;

// wantActive is an index into the tidied list, not into the list given.
struct SanitizeCase {
    const char* name;
    QList<Segment> list;
    int64_t activeIndex;
    Ranges want;
    int64_t wantActive;
};

TEST_F(ModelTest, SanitizeSortsPullsOverlapsUpAndDropsShortSegments)
{
    // The clips run at 25 frames a second, so 1.5 frames are 0.06 s, and a segment must be longer
    // than that to stay. Overlaps are resolved before lengths are judged: {5, 8} after {0, 10}
    // would have to start at 10, past its own Out, and goes. The chain runs on: {3, 6} starts at
    // 4, then {5, 9} starts at 6. Index 3 becomes 1 when two segments are left, but -2 passes
    // through unchanged.
    const SanitizeCase cases[] = {
        {"contained segment is dropped", segments({{0, 10}, {5, 8}}), 0, {{0, 10}}, 0},
        {"re-sorted, then pulled up", segments({{8, 20}, {0, 10}}), 0, {{0, 10}, {10, 20}}, 0},
        {"equal In points keep their order", segments({{2, 5}, {2, 9}}), 1, {{2, 5}, {5, 9}}, 1},
        {"pulled-up In points chain", segments({{0, 4}, {3, 6}, {5, 9}}), 0, {{0, 4}, {4, 6}, {6, 9}}, 0},
        {"exactly 1.5 frames is dropped", segments({{0, 0.06}, {1, 5}}), 0, {{1, 5}}, 0},
        {"just over 1.5 frames is kept", segments({{0, 0.0604}, {1, 5}}), 0, {{0, 0.0604}, {1, 5}}, 0},
        {"active index past the end is pulled in", segments({{0, 1}, {1, 2}, {2, 2.01}, {3, 3.02}}), 3,
         {{0, 1}, {1, 2}}, 1},
        {"negative active index is left alone", segments({{0, 1}}), -2, {{0, 1}}, -2},
        {"all dropped: one whole-length segment", segments({{1, 1.05}, {2, 2.01}}), 1, {{0, 30}}, 0},
    };
    for (const SanitizeCase& c : cases) {
        SourceItem item = makeItem("a.mp4", 30);
        item.segments = c.list;
        item.activeIndex = c.activeIndex;
        state->setSources({item});
        // Status and tick are noted before the call because sanitizing must leave both alone, even
        // in the cases where segments are dropped.
        const QString statusBefore = state->status();
        const int64_t tickBefore = state->zoomTick().v();

        state->sanitizeSegments();

        const SourceItem& out = state->sources()[0];
        EXPECT_EQ(ranges(out.segments), c.want) << c.name;
        EXPECT_EQ(out.activeIndex, c.wantActive) << c.name;
        EXPECT_EQ(state->status(), statusBefore) << c.name;
        EXPECT_EQ(state->zoomTick().v(), tickBefore) << c.name;
    }
}

TEST_F(ModelTest, SanitizeKeepsIdentitiesAndMakesAFreshOneWhenEverythingWent)
{
    SourceItem item = makeItem("a.mp4", 30);
    item.segments = segments({{8, 20}, {0, 10}});
    // Taken while the segment is still first in the list. Sorting moves it to index 1 and its In
    // goes from 8 to 10, yet it must keep this id.
    const QUuid later = item.segments[0].id;
    SourceItem empty = makeItem("b.mp4", 12);
    // A zero-length segment is dropped, which empties the list. The whole-length replacement from
    // 0 to 12 must not reuse the dropped segment's id.
    empty.segments = segments({{3, 3}});
    const QUuid gone = empty.segments[0].id;
    state->setSources({item, empty});
    state->sanitizeSegments();
    EXPECT_EQ(state->sources()[0].segments[1].id, later);
    EXPECT_NE(state->sources()[1].segments[0].id, gone);
    EXPECT_EQ(ranges(state->sources()[1].segments), (Ranges{{0, 12}}));
}

TEST_F(ModelTest, SanitizeBelowOneFrameASecondUsesOnePointFiveSeconds)
{
    SourceItem item = makeItem("slow.mp4", 30, 1, 2); // 0.5 fps
    // A frame lasts 2 s here, so 1.5 frames would be 3 s and both segments would go. The limit
    // stays at 1.5 s instead: the first, exactly 1.5 s long, is dropped and the second, 1.6 s
    // long, is kept.
    item.segments = segments({{0, 1.5}, {2, 3.6}});
    state->setSources({item});
    state->sanitizeSegments();
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{2, 3.6}}));
}

struct CleanCase {
    const char* name;
    QList<Segment> list;
    int64_t activeIndex;
    Ranges want;
    int64_t wantActive;
    int removed; // 0: no status and no redraw
};

TEST_F(ModelTest, CleanDropsSegmentsShorterThanNearlyOneFrame)
{
    // One frame is 0.04 s and survives, 0.039 s does not. The number reported matches the fall in
    // list length, counting the whole-length replacement: three short segments become one, so two
    // are reported, while a lone short one is replaced one for one and nothing is said.
    const CleanCase cases[] = {
        {"0.04 s survives", segments({{0, 0.04}, {1, 5}}), 0, {{0, 0.04}, {1, 5}}, 0, 0},
        {"0.039 s goes", segments({{0, 0.039}, {1, 5}}), 1, {{1, 5}}, 0, 1},
        {"no sorting, overlaps left alone", segments({{5, 8}, {0, 10}}), 0, {{5, 8}, {0, 10}}, 0, 0},
        {"a lone short segment becomes the whole clip, silently", segments({{3, 3.01}}), 0, {{0, 30}}, 0, 0},
        {"three short ones: two reported", segments({{1, 1.01}, {2, 2.01}, {3, 3.01}}), 2, {{0, 30}}, 0, 2},
    };
    for (const CleanCase& c : cases) {
        SourceItem item = makeItem("a.mp4", 30);
        item.segments = c.list;
        item.activeIndex = c.activeIndex;
        state->setSources({item});
        // A known text, so that a silent clean can be told from one that writes a status.
        state->setStatus("before");
        const int64_t tickBefore = state->zoomTick().v();

        state->cleanSegments(0);

        const SourceItem& out = state->sources()[0];
        EXPECT_EQ(ranges(out.segments), c.want) << c.name;
        EXPECT_EQ(out.activeIndex, c.wantActive) << c.name;
        if (c.removed == 0) {
            EXPECT_EQ(state->status(), "before") << c.name;
            EXPECT_EQ(state->zoomTick().v(), tickBefore) << c.name;
        } else {
            EXPECT_EQ(state->status(), L(QStringLiteral("已清理 %1 个异常片段").arg(c.removed))) << c.name;
            // The tick goes up by one for the whole call, however many segments were removed.
            EXPECT_EQ(state->zoomTick().v(), tickBefore + 1) << c.name;
        }
    }
}

TEST_F(ModelTest, CleanIgnoresIndexesOutsideTheList)
{
    Counter changes(state.get(), &AppState::objectWillChange);
    state->cleanSegments(0);
    state->cleanSegments(-1);
    add({makeItem("a.mp4", 30)});
    // Adding a source may notify by itself, so the count is taken after it. Index 1 is then one
    // past the only source.
    const int afterAdd = changes.count;
    state->cleanSegments(1);
    EXPECT_EQ(changes.count, afterAdd);
}

} // namespace
