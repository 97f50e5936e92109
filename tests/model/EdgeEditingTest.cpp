/*
 * Checks how the edges of segments move, whether edited in one step, dragged live and then
 * committed, or clamped between their neighbours. A one-step edit changes the model at once, while
 * a live drag stays in the shared EdgeDragStore until a commit writes it to the segments or a
 * cancel drops it. The tests advance the scheduler by hand, both to set edits apart and to let the
 * autosave fall due. Outside the NTSC test the numbers rest on frames of 0.04 s, so 75 frames make
 * 3 s.
 */
#include "ModelTestSupport.h"

#include "store/Loc.h"

using namespace modeltest;

namespace {

using Ranges = std::vector<std::pair<double, double>>;

// One edit of the In or Out of segment `idx`, on a source `duration` seconds long. `time` is the
// raw request, before it is put on the grid and clamped.
struct EdgeCase {
    const char* name;
    QList<Segment> list;
    double duration;
    int64_t idx;
    bool isIn;
    double time;
    Ranges want; // equal to the list: nothing changes and no step is recorded
};

TEST_F(ModelTest, EdgeEditsStayOnTheGridAndInsideTheirNeighbours)
{
    // The limits come from the neighbours and one 0.04 s frame. Out 0 asked to go to 9 with the
    // next In at 6 stops at 5.96, and a request of 3.013 is 75.3 frames, so it becomes frame 75 at
    // 3 s. With a duration of 10.035 the end lies at 250.9 frames, and the last Out stops at frame
    // 250, which is 10 s. In the row without a range, Out 0 would need at least 0.04 but at most
    // 0.02, so nothing can move.
    const EdgeCase cases[] = {
        {"a joint moves both segments", segments({{0, 5}, {5, 10}}), 10, 1, true, 3, {{0, 3}, {3, 10}}},
        {"a joint stops one frame after the previous In", segments({{0, 5}, {5, 10}}), 10, 1, true, 0,
         {{0, 0.04}, {0.04, 10}}},
        {"an Out joint stops one frame before the next Out", segments({{0, 5}, {5, 10}}), 10, 0, false, 12,
         {{0, 9.96}, {9.96, 10}}},
        {"a free Out keeps a frame before the next In", segments({{0, 4}, {6, 10}}), 10, 0, false, 9,
         {{0, 5.96}, {6, 10}}},
        {"a free In keeps a frame after the previous Out", segments({{0, 4}, {6, 10}}), 10, 1, true, 1,
         {{0, 4}, {4.04, 10}}},
        {"edges 3 ms apart are not a joint", segments({{0, 5}, {5.003, 10}}), 10, 1, true, 3,
         {{0, 5}, {5.04, 10}}},
        {"the first In reaches 0", segments({{2, 5}}), 10, 0, true, -4, {{0, 5}}},
        {"the last Out reaches the last frame at or before the end", segments({{0, 5}}), 10.035, 0, false, 20,
         {{0, 10}}},
        {"the time goes to the nearest frame", segments({{0, 5}}), 10, 0, true, 3.013, {{3, 5}}},
        {"an In cannot pass its own Out", segments({{0, 5}}), 10, 0, true, 7, {{4.96, 5}}},
        {"no range: nothing happens", segments({{0, 0.04}, {0.06, 1}}), 10, 0, false, 0.5,
         {{0, 0.04}, {0.06, 1}}},
        {"let go where it was: no step", segments({{0, 5}, {5, 10}}), 10, 1, true, 5.01, {{0, 5}, {5, 10}}},
    };
    for (const EdgeCase& c : cases) {
        SourceItem item("/clips/a.mp4", makeInfo(c.duration));
        item.segments = c.list;
        // Emptying the list first makes this case's item sources()[0], which the checks below
        // read.
        state->setSources({});
        add({item});
        // Cleared after the item is added, so the count below holds only what the edit itself
        // records.
        state->setUndoStack({});
        scheduler.advance(5); // well clear of any earlier step

        // The last argument is the playhead snap distance. At 0 the frame grid and the neighbours
        // decide the result in these cases.
        state->applyEdgeEdit(c.idx, c.isIn, c.time, 0);

        const SourceItem& out = state->sources()[0];
        EXPECT_EQ(ranges(out.segments), c.want) << c.name;
        // Whether a step is expected follows from the table itself: a row whose wanted ranges
        // equal its list must leave the undo stack empty, even though the edit was requested.
        const bool changed = ranges(c.list) != c.want;
        EXPECT_EQ(state->undoStack().size(), changed ? 1 : 0) << c.name;
        if (changed) {
            // An edit that changes something also makes its segment the active one.
            EXPECT_EQ(out.activeIndex, c.idx) << c.name;
            EXPECT_EQ(state->undoStack()[0].label, L(QStringLiteral("调整片段边缘"))) << c.name;
        }
    }
}

// `want` holds the lowest and highest time the edge may take. A `lo` above `hi` stands for an edge
// with no room.
struct RangeCase {
    const char* name;
    QList<Segment> list;
    int64_t idx;
    bool isIn;
    AppState::EdgeRange want;
};

TEST_F(ModelTest, EdgeRangesRoundInwardToTheFrameGrid)
{
    // Each limit is first moved one frame off its neighbour and then rounded into the range. In
    // the off-grid row the own In at 0.01 gives 0.05, which goes up to 0.08, and the next In at
    // 5.05 gives 5.01, which goes down to 5. The row without room gives 0.04 and, from 0.06 - 0.04
    // = 0.02 rounded down, 0.
    const RangeCase cases[] = {
        {"first In", segments({{1, 5}, {5, 10}}), 0, true, {0, 4.96}},
        {"joint In", segments({{1, 5}, {5, 10}}), 1, true, {1.04, 9.96}},
        {"last Out ends at the duration", segments({{1, 5}, {5, 8}}), 1, false, {5.04, 10}},
        {"off-grid limits move inward", segments({{0.01, 3.03}, {5.05, 10}}), 0, false, {0.08, 5}},
        {"no room", segments({{0, 0.04}, {0.06, 1}}), 0, false, {0.04, 0}},
    };
    for (const RangeCase& c : cases) {
        SourceItem item("/clips/a.mp4", makeInfo(10));
        item.segments = c.list;
        state->setSources({});
        add({item});
        const std::optional<AppState::EdgeRange> got = state->edgeRange(c.idx, c.isIn);
        // A range without room still comes back as a value with its limits crossed. The empty
        // optional is kept for an index that names no segment, as checked after the loop.
        ASSERT_TRUE(got) << c.name;
        EXPECT_DOUBLE_EQ(got->lo, c.want.lo) << c.name;
        EXPECT_DOUBLE_EQ(got->hi, c.want.hi) << c.name;
    }
    // The source still holds the last case's two segments, so 2 is the first index past the end.
    EXPECT_FALSE(state->edgeRange(2, true));
    EXPECT_FALSE(state->edgeRange(-1, false));
}

TEST_F(ModelTest, EdgeRangesAtNtscRatesDoNotLoseAFrameToRounding)
{
    // A frame here lasts 1001/30000 s, which a double cannot hold exactly. A limit that lands a
    // hair beside its frame must not be rounded on to the next one inward.
    const FrameRate rate(30000, 1001);
    add({SourceItem("/clips/ntsc.mp4", makeInfo(20, 30000, 1001))});
    // Every edge on the grid, the gap between the two segments two frames.
    for (int64_t frame = 0; frame < 600; frame += 7) {
        SourceItem moved = state->sources()[0];
        // For frame 7 the first segment ends at 7 and the second starts at 9. One frame off the
        // neighbour is 8 from either side, so the lowest In and the highest Out must both be frame
        // + 1.
        moved.segments = {Segment(rate.seconds(frame / 3), rate.seconds(frame)),
                          Segment(rate.seconds(frame + 2), rate.seconds(frame + 50))};
        state->setSources({moved});
        ASSERT_TRUE(state->edgeRange(1, true));
        EXPECT_EQ(rate.frame(state->edgeRange(1, true)->lo), frame + 1) << frame;
        EXPECT_EQ(rate.frame(state->edgeRange(0, false)->hi), frame + 1) << frame;
    }
}

// Both snap distances are in seconds, and `want` is the live value after snapping and clamping.
struct DragCase {
    const char* name;
    double time;
    double playheadSnap;
    double frameSnap;
    double want;
};

TEST_F(ModelTest, LiveDragSnapsToThePlayheadOrTheGridThenClamps)
{
    SourceItem item = makeItem("a.mp4", 10);
    item.segments = segments({{0, 5}, {5, 8}});
    add({item});
    state->setPlayhead(6);
    // The playhead is tried first, then the nearest frame, then the range. 6.13 lies 0.13 from the
    // playhead at 6, outside 0.1, but 0.01 from the frame at 6.12. The In of segment 1 may run
    // from 0.04, one frame after the previous In, to 7.96, one frame before its Out, which gives
    // the results for -3 and 9.7. 6.25 - 6 is exactly 0.25 in binary, so the inclusive case does
    // not hang on rounding.
    const DragCase cases[] = {
        {"off the grid without frame snap", 3.013, 0, 0, 3.013},
        {"to the frame below within the snap", 3.013, 0, 0.02, 3.0},
        {"not within the frame snap", 3.013, 0, 0.01, 3.013},
        {"to the nearest frame, above", 3.03, 0, 0.02, 3.04},
        {"to the playhead", 6.05, 0.1, 0.02, 6.0},
        {"the playhead distance is inclusive", 6.25, 0.25, 0, 6.0},
        {"outside the playhead snap the grid applies", 6.13, 0.1, 0.02, 6.12},
        {"clamped into the range", 9.7, 0, 0.02, 7.96},
        {"the time is clamped to the clip first", -3, 0, 0, 0.04},
    };
    for (const DragCase& c : cases) {
        const std::optional<double> got = state->updateEdgeDrag(1, true, c.time, c.playheadSnap, c.frameSnap);
        ASSERT_TRUE(got) << c.name;
        EXPECT_DOUBLE_EQ(*got, c.want) << c.name;
        ASSERT_TRUE(EdgeDragStore::shared().drag()) << c.name;
        // The value returned to the caller and the one published in the store must be the same.
        EXPECT_EQ(*EdgeDragStore::shared().drag(), (EdgeDragStore::Drag{1, true, *got})) << c.name;
    }
    // The model does not change while dragging.
    EXPECT_EQ(ranges(state->sources()[0].segments), ranges(item.segments));
    EXPECT_TRUE(state->undoStack().isEmpty());
}

TEST_F(ModelTest, DragWithoutRangePublishesNothing)
{
    SourceItem item = makeItem("a.mp4", 10);
    item.segments = segments({{0, 0.04}, {0.06, 1}});
    add({item});
    // Counts the signal rather than looking at the stored drag, so a refused update that still
    // announced a change would be caught. The first call has no room for the edge, the second has
    // no segment 2.
    Counter published(&EdgeDragStore::shared(), &EdgeDragStore::dragWillChange);
    EXPECT_FALSE(state->updateEdgeDrag(0, false, 0.5, 0, 0));
    EXPECT_FALSE(state->updateEdgeDrag(2, false, 0.5, 0, 0));
    EXPECT_EQ(published.count, 0);
}

TEST_F(ModelTest, CommitAppliesTheLiveValueWithoutSnappingToThePlayhead)
{
    SourceItem item = makeItem("a.mp4", 10);
    item.segments = segments({{0, 5}, {5, 8}});
    add({item});
    state->setPlayhead(3);

    // 3.03 lies within any usual playhead distance of 3.0, but the commit
    // only puts the live value on its nearest frame.
    state->updateEdgeDrag(0, false, 3.03, 0, 0);
    state->commitEdgeDrag();
    EXPECT_FALSE(EdgeDragStore::shared().drag());
    // 3.03 s is 75.75 frames, so the commit lands on frame 76 at 3.04. The edge is a joint, and
    // the In of the second segment goes with it.
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0, 3.04}, {3.04, 8}}));

    // A drag that snapped to the playhead itself commits on it.
    scheduler.advance(2);
    // 3.1 is 0.1 from the playhead at 3 and within the 0.2 given, so the live value is already 3
    // when it is committed.
    state->updateEdgeDrag(0, false, 3.1, 0.2, 0);
    state->commitEdgeDrag();
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0, 3}, {3, 8}}));
    EXPECT_EQ(state->undoStack().size(), 2);

    // Cancel drops the drag and changes nothing; a commit without a drag does nothing.
    state->updateEdgeDrag(0, false, 1, 0, 0);
    state->cancelEdgeDrag();
    state->commitEdgeDrag();
    EXPECT_FALSE(EdgeDragStore::shared().drag());
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0, 3}, {3, 8}}));
    EXPECT_EQ(state->undoStack().size(), 2);
}

// The segment line in the status tells the length the drag left, not the
// one from before it.
TEST_F(ModelTest, ACommittedDragUpdatesTheSegmentLine)
{
    SourceItem item = makeItem("a.mp4", 10);
    item.segments = segments({{0, 5}, {5, 8}});
    add({item});
    state->activateSegment(1, false);
    const QString before = state->status();
    EXPECT_TRUE(before.startsWith(QStringLiteral("片段 2/2 · "))) << before.toStdString();
    // Moves the last Out from 8 to 9, so the segment grows from 3 s to 4 s and its line must read
    // differently.
    state->updateEdgeDrag(1, false, 9, 0, 0);
    state->commitEdgeDrag();
    const QString after = state->status();
    EXPECT_TRUE(after.startsWith(QStringLiteral("片段 2/2 · "))) << after.toStdString();
    EXPECT_NE(after, before);
    state->activateSegment(1, false);
    EXPECT_EQ(state->status(), after); // the same words as a fresh look at it
}

TEST_F(ModelTest, ASourceChangeMidDragCancelsTheDrag)
{
    SourceItem first = makeItem("a.mp4", 10);
    first.segments = segments({{0, 5}, {5, 8}});
    SourceItem second = makeItem("b.mp4", 10);
    second.segments = segments({{0, 4}, {6, 9}});
    add({first, second});

    state->updateEdgeDrag(0, false, 3.0, 0, 0);
    ASSERT_TRUE(EdgeDragStore::shared().drag());
    // Selecting the other source while the drag is live must drop the drag, because its segment
    // index would otherwise point into the new source's list.
    state->select(second.id(), false, false, {});
    EXPECT_FALSE(EdgeDragStore::shared().drag()) << "the drag is not drawn over the new source";

    // The rest of the gesture, its moves and its release, changes nothing.
    EXPECT_FALSE(state->updateEdgeDrag(0, false, 2.0, 0, 0));
    EXPECT_FALSE(EdgeDragStore::shared().drag());
    // The commit also closes the cancelled gesture. Updates were refused until here, and the next
    // one starts a new drag.
    state->commitEdgeDrag();
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0, 5}, {5, 8}}));
    EXPECT_EQ(ranges(state->sources()[1].segments), (Ranges{{0, 4}, {6, 9}}));
    EXPECT_TRUE(state->undoStack().isEmpty());

    // The next gesture edits the new current source.
    state->updateEdgeDrag(0, false, 3.0, 0, 0);
    state->commitEdgeDrag();
    // The segments of the second source have a gap from 4 to 6, so only the Out moves and the In
    // at 6 stays.
    EXPECT_EQ(ranges(state->sources()[1].segments), (Ranges{{0, 3}, {6, 9}}));
}

TEST_F(ModelTest, EdgeEditSnapsToThePlayheadWithinTheGivenDistance)
{
    SourceItem item = makeItem("a.mp4", 10);
    add({item});
    state->setPlayhead(2);
    // 2.09 is within 0.1 of the playhead and takes its time exactly. 2.13 further down is not, and
    // goes to its nearest frame, 53, at 2.12.
    state->applyEdgeEdit(0, true, 2.09, 0.1);
    EXPECT_EQ(state->sources()[0].segments[0].inPoint, 2.0);
    scheduler.advance(2);
    state->applyEdgeEdit(0, true, 2.13, 0.1);
    EXPECT_EQ(state->sources()[0].segments[0].inPoint, 2.12);
}

TEST_F(ModelTest, EdgeEditsAreSavedOnceASecondAfterTheLast)
{
    SourceItem item = makeItem("a.mp4", 10);
    add({item});
    // Each edit starts the one-second wait anew. The loop ends 0.3 s after the last edit, so the
    // next advance brings it to 0.99 s, still pending, and the one after that to 1.01 s, when the
    // save has run.
    for (int i = 0; i < 5; ++i) {
        state->applyEdgeEdit(0, true, 0.2 * (i + 1), 0);
        EXPECT_TRUE(state->autosaveWork.isPending());
        scheduler.advance(0.3);
    }
    scheduler.advance(0.69);
    EXPECT_TRUE(state->autosaveWork.isPending());
    scheduler.advance(0.02);
    EXPECT_FALSE(state->autosaveWork.isPending());
}

// `value` is the time asked for and `want` the time the clamp gives back.
struct ClampCase {
    const char* name;
    int64_t idx;
    bool isIn;
    double value;
    double want;
};

// Unlike a drag, this clamp keeps no frame between edges and does not carry a joint along. An In
// asked to go to 2 stops exactly at the previous Out, 3, and a value with room around it comes
// back as it was, without going to the grid.
TEST_F(ModelTest, PointsSetAtThePlayheadAreHeldBetweenTheNeighbours)
{
    SourceItem item = makeItem("a.mp4", 10);
    item.segments = segments({{1, 3}, {3, 5}, {6, 8}});
    add({item});
    const ClampCase cases[] = {
        {"first In above 0", 0, true, -1, 0},
        {"In across the joint stops at the previous Out", 1, true, 2, 3},
        {"In across a gap stops at the previous Out", 2, true, 4.5, 5},
        {"an In inside its room is kept", 2, true, 5.5, 5.5},
        {"Out across the next In stops there", 1, false, 7, 6},
        {"the last Out stops at the duration", 2, false, 12, 10},
        {"an Out inside its room is kept", 2, false, 9, 9},
        {"an index outside leaves the value", 3, false, 42, 42},
    };
    for (const ClampCase& c : cases)
        EXPECT_EQ(state->clampEdgeToNeighbours(c.idx, c.isIn, c.value), c.want) << c.name;
}

} // namespace
