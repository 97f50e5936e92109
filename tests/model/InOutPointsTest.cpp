// In and Out set at a time: keyframe snapping, the one-frame rules, the
// neighbour clamp, the status line and undo.
#include "ModelTestSupport.h"

#include "store/Loc.h"
#include "support/QtPrinters.h"

using namespace modeltest;

namespace {

using Ranges = std::vector<std::pair<double, double>>;

// 25 fps, 20 s; keyframes where the cases need them.
const std::vector<double> kKeyframes{0, 2, 4, 12, 13, 18};

// One row of the table: the segments before the call, which edge is set and at what time, then the
// segments and status expected after it.
struct PointCase {
    const char* name;
    Ranges list;
    // Must be a valid index into the list, since the loop reads the resulting edge straight from
    // that segment.
    int64_t active;
    bool isIn;
    // The time as asked for, before snapping and clamping; 12.34 lies between the keyframes at 12
    // and 13 and ends up at 12.
    double time;
    Ranges want;
    const char* status;  // before the note
    // Tells whether snapping moved the requested time, not whether the result is a keyframe. In
    // set at 12.3 with Out at 4 snaps to 12, is then held at 3.96, and still carries the note;
    // asking for exactly 4 also gives 3.96, but without it.
    bool snapNote;
};

class InOutPoints : public ModelTest {
protected:
    // Replaces the whole source list with one 25 fps clip, so the item under test is the first
    // source and one frame lasts 0.04 s.
    QUuid addSource(const Ranges& list, int64_t active, double duration = 20)
    {
        SourceItem item("/clips/a.mp4", makeInfo(duration, 25, 1, kKeyframes));
        // The constructor has already made a segment running from the first keyframe to the end;
        // it has to go before the row's own segments are added.
        item.segments.clear();
        for (const auto& [in, out] : list)
            item.segments.append(Segment(in, out));
        item.activeIndex = active;
        state->setSources({});
        return add({item}).first();
    }
};

TEST_F(InOutPoints, SnapToTheNearestKeyframeThenKeepClearOfTheOtherEdgeAndTheNeighbours)
{
    // Snapping comes first and the limits second. With In at 6 and the next segment starting at
    // 12.48, Out asked for at 13.2 snaps to 13 and is then pulled back to 12.48, which reads as
    // second 12, frame 12. The ends of the clip override the one-frame gap: with Out at 0.02, one
    // frame earlier would be -0.02, so In stays at 0.
    const PointCase cases[] = {
        {"In snaps to the nearer keyframe with a note", {{0, 20}}, 0, true, 12.34, {{12, 20}},
         "入点 00:00:12:00", true},
        {"In exactly on a keyframe has no note", {{0, 20}}, 0, true, 12.0, {{12, 20}}, "入点 00:00:12:00", false},
        {"within a millisecond is no snap", {{0, 20}}, 0, true, 12.0009, {{12, 20}}, "入点 00:00:12:00", false},
        {"of two equally near keyframes the earlier wins", {{0, 20}}, 0, true, 12.5, {{12, 20}},
         "入点 00:00:12:00", true},
        {"Out snaps to the nearer keyframe", {{0, 20}}, 0, false, 12.7, {{0, 13}}, "出点 00:00:13:00", true},
        {"In at Out goes one frame before Out", {{0, 4}}, 0, true, 4, {{3.96, 4}}, "入点 00:00:03:24", false},
        {"In after Out goes one frame before Out", {{0, 4}}, 0, true, 12.3, {{3.96, 4}},
         "入点 00:00:03:24", true},
        {"In one frame before Out never goes below 0", {{0, 0.02}}, 0, true, 2, {{0, 0.02}}, "入点 00:00:00:00", false},
        {"Out at In goes one frame after In", {{4, 20}}, 0, false, 4, {{4, 4.04}}, "出点 00:00:04:01", false},
        {"Out before In goes one frame after In", {{12, 20}}, 0, false, 4.1, {{12, 12.04}},
         "出点 00:00:12:01", true},
        {"Out one frame after In never passes the duration", {{19.98, 20}}, 0, false, 2, {{19.98, 20}},
         "出点 00:00:20:00", false},
        {"In stops at the previous Out", {{0, 5}, {6, 10}}, 1, true, 4.2, {{0, 5}, {5, 10}},
         "入点 00:00:05:00", true},
        {"Out stops at the next In", {{0, 5}, {6, 10}, {12.48, 18}}, 1, false, 13.2, {{0, 5}, {6, 12.48}, {12.48, 18}},
         "出点 00:00:12:12", true},
        {"the active segment of several is the one set", {{0, 5}, {6, 14}}, 1, false, 12.9, {{0, 5}, {6, 13}},
         "出点 00:00:13:00", true},
    };
    for (const PointCase& c : cases) {
        addSource(c.list, c.active);
        // Emptied for each row so that the single entry expected below can come from nothing but
        // this row's call.
        state->setUndoStack({});
        // No row expects an edge at 1, so a playhead that failed to move could not pass the check
        // below.
        state->setPlayhead(1);
        if (c.isIn)
            state->setInPoint(c.time);
        else
            state->setOutPoint(c.time);

        const SourceItem& item = state->sources().front();
        // Pairs of doubles are compared exactly, so the clamped results have to match literals
        // such as 3.96 without any tolerance.
        EXPECT_EQ(ranges(item.segments), c.want) << c.name;
        const QString note = c.snapNote ? L(QStringLiteral("（已吸附关键帧）")) : QString();
        EXPECT_EQ(state->status(), QString::fromUtf8(c.status) + note) << c.name;
        const double point = c.isIn ? item.segments[c.active].inPoint : item.segments[c.active].outPoint;
        EXPECT_EQ(state->playhead(), point) << c.name << ": the playhead follows by default";
        // Asserted rather than expected, because the next check reads entry 0 and must not run on
        // an empty stack.
        ASSERT_EQ(state->undoStack().size(), 1) << c.name;
        EXPECT_EQ(state->undoStack()[0].label, L(c.isIn ? QStringLiteral("设置入点") : QStringLiteral("设置出点")))
            << c.name;
    }
}

// The three calls snap to 2, 4 and 12, so the segment goes from 0–20 through 2–20 and 4–20 to
// 4–12, and undo walks back along the same states.
TEST_F(InOutPoints, EachSetIsItsOwnUndoStepAndUndoRestoresTheSegment)
{
    addSource({{0, 20}}, 0);
    state->setPlayhead(7);
    state->setInPoint(2.1, false);
    state->setInPoint(3.9, false);
    state->setOutPoint(12.2, false);
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{4, 12}}));
    EXPECT_EQ(state->playhead(), 7) << "asked not to move the playhead";
    ASSERT_EQ(state->undoStack().size(), 3) << "never coalesced, however quick";

    state->undo();
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{4, 20}}));
    state->undo();
    state->undo();
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0, 20}}));
    // Redo after undoing everything brings back just the first set, which shows that the two In
    // changes were kept as separate steps.
    state->redo();
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{2, 20}}));
}

TEST_F(InOutPoints, NothingWithoutACurrentSourceOrWithTheActiveIndexOutside)
{
    // A marker text: any status written by the two calls would replace it.
    state->setStatus("before");
    state->setInPoint(3);
    state->setOutPoint(3);
    EXPECT_TRUE(state->undoStack().isEmpty());
    EXPECT_EQ(state->status(), "before");

    // Index 1 with a single segment is one past the end. Setting a point then does nothing,
    // whereas the item's own accessors clamp such an index to the nearest segment.
    addSource({{0, 20}}, 1);
    state->setPlayhead(1);
    state->setInPoint(12);
    state->setOutPoint(12);
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0, 20}}));
    EXPECT_TRUE(state->undoStack().isEmpty());
    EXPECT_EQ(state->status(), "before");
    EXPECT_EQ(state->playhead(), 1);
}

} // namespace
