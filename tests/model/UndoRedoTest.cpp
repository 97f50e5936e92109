/*
 * Drives the model's edit history with splits and edge edits, then checks the stacks, segments and
 * status line that undo and redo leave. A recorded edit puts a step on the undo stack and empties
 * redo; undo moves the step across to the redo stack and redo moves it back. Whether an edge edit
 * becomes a new step depends on the time since the last one, so the tests move the clock by hand
 * through the scheduler. Segments are put back by source id, which lets the history outlive
 * changes to the source list.
 */
#include "ModelTestSupport.h"

#include "store/Loc.h"

#include <string>

using namespace modeltest;

namespace {

using Ranges = std::vector<std::pair<double, double>>;

// Names of the two kinds of step, compared as whole strings with the text undo and redo put after
// their prefix in the status line.
const QString splitLabel = QStringLiteral("剪切片段");
const QString edgeLabel = QStringLiteral("调整片段边缘");

TEST_F(ModelTest, SixtyOneEditsKeepTheNewestSixty)
{
    add({makeItem("long.mp4", 100)});
    // Cuts at 1 to 61 s turn the clip into 62 segments, but the stack holds 60 steps, so the cut
    // at 1 s can no longer be undone.
    for (int second = 1; second <= 61; ++second) {
        state->setPlayhead(second);
        state->splitAtPlayhead();
    }
    EXPECT_EQ(state->sources()[0].segments.size(), 62);
    EXPECT_EQ(state->undoStack().size(), 60);

    for (int i = 0; i < 60; ++i)
        state->undo();
    // The first split has fallen off the history.
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0, 1}, {1, 100}}));
    EXPECT_EQ(state->redoStack().size(), 60);
    state->undo();
    EXPECT_EQ(state->status(), L(QStringLiteral("没有可撤销的操作")));
    EXPECT_EQ(state->sources()[0].segments.size(), 2);
}

// A script of edits on a manual clock: E an edge edit (each to a new
// place), S a split, U an undo, R a redo; a number advances the clock.
struct CoalesceCase {
    const char* name;
    std::string script;
    qsizetype wantUndo;
    qsizetype wantRedo;
};

TEST_F(ModelTest, EdgeEditsCoalesceOnlyIntoTheirOwnStepWithinASecond)
{
    // The second is counted from when the step was recorded, not from the latest edit. In the long
    // series the edits come at 0, .4, .8, 1.2, 1.6 and 2.0 s: the first three share a step, 1.2
    // starts another, and 2.0 is .8 s into that one, so two remain. Counting from the latest edit
    // would give one. Exactly 1 s is already too late to merge.
    const CoalesceCase cases[] = {
        {"two edge edits 0.4 s apart are one step", "E .4 E", 1, 0},
        {"a whole second apart they are two", "E 1 E", 2, 0},
        {"a long series records one step a second", "E .4 E .4 E .4 E .4 E .4 E", 2, 0},
        {"an edge edit after a split is a step of its own", "S .4 E", 2, 0},
        {"a split after an edge edit always is", "E .2 S", 2, 0},
        {"an edit after an undo is recorded and empties redo", "E 1.5 E .2 U .2 E", 2, 0},
        {"an edit after a redo is recorded", "E 1.5 E .2 U .2 R .2 E", 3, 0},
    };
    for (const CoalesceCase& c : cases) {
        SourceItem item = makeItem("a.mp4", 30);
        item.segments = segments({{0, 10}, {10, 30}});
        state->setSources({});
        add({item});
        // History is not tied to the source list, so steps of the case before would be counted
        // here unless both stacks are emptied.
        state->setUndoStack({});
        state->setRedoStack({});
        // Moves past the merging second, so the first edit of a case cannot join the last one of
        // the case before.
        scheduler.advance(5);
        double edge = 10;
        size_t at = 0;
        while (at < c.script.size()) {
            // For the last word find gives npos, which min cuts to the script's length; at then
            // lies past the end and the loop stops.
            const size_t end = std::min(c.script.find(' ', at), c.script.size());
            const std::string word = c.script.substr(at, end - at);
            at = end + 1;
            if (word == "E") {
                edge -= 0.4;
                state->applyEdgeEdit(1, true, edge, 0);
            } else if (word == "S") {
                state->setPlayhead(20);
                state->splitAtPlayhead();
            } else if (word == "U") {
                state->undo();
            } else if (word == "R") {
                state->redo();
            } else {
                scheduler.advance(std::stod(word));
            }
        }
        EXPECT_EQ(state->undoStack().size(), c.wantUndo) << c.name;
        EXPECT_EQ(state->redoStack().size(), c.wantRedo) << c.name;
    }
}

TEST_F(ModelTest, UndoOfACoalescedSeriesReturnsToBeforeItsFirstEdit)
{
    SourceItem item = makeItem("a.mp4", 10);
    item.segments = segments({{0, 5}, {5, 10}});
    add({item});
    state->applyEdgeEdit(1, true, 3, 0);
    scheduler.advance(0.4);
    state->applyEdgeEdit(1, true, 2, 0);
    // The merged step keeps the segments from before its first edit, so undo goes to the joint at
    // 5 and not to 3. Redo brings back what stood when undo was called, the joint at 2.
    state->undo();
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0, 5}, {5, 10}}));
    EXPECT_EQ(state->status(), QStringLiteral("已撤销 · ") + L(edgeLabel));
    state->redo();
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0, 2}, {2, 10}}));
    EXPECT_EQ(state->status(), QStringLiteral("已重做 · ") + L(edgeLabel));
}

TEST_F(ModelTest, AnEditAfterAnUndoCannotBeOverwrittenByARedo)
{
    SourceItem item = makeItem("a.mp4", 10);
    item.segments = segments({{0, 5}, {5, 10}});
    add({item});
    state->applyEdgeEdit(1, true, 3, 0); // step 1
    scheduler.advance(0.3);
    state->undo(); // back to the joint at 5, 0.3 s after the step
    scheduler.advance(0.3);
    // This comes 0.6 s after step 1, inside its second, yet must be a step of its own. Merged into
    // the undone step, it would leave the redo entry in place, and the redo below would replace 7
    // with 3.
    state->applyEdgeEdit(1, true, 7, 0);

    const int64_t tick = state->zoomTick().v();
    state->redo();
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0, 7}, {7, 10}}));
    EXPECT_EQ(state->status(), L(QStringLiteral("没有可重做的操作")));
    EXPECT_EQ(state->zoomTick().v(), tick + 1);

    // And the edit itself can be undone.
    state->undo();
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0, 5}, {5, 10}}));
}

TEST_F(ModelTest, UndoAndRedoReportAndRedrawEvenWithNothingToDo)
{
    const int64_t tick = state->zoomTick().v();
    state->undo();
    EXPECT_EQ(state->status(), L(QStringLiteral("没有可撤销的操作")));
    state->redo();
    EXPECT_EQ(state->status(), L(QStringLiteral("没有可重做的操作")));
    EXPECT_EQ(state->zoomTick().v(), tick + 2);
    EXPECT_FALSE(state->canUndo());
    EXPECT_FALSE(state->canRedo());

    add({makeItem("a.mp4", 10)});
    state->setPlayhead(4);
    state->splitAtPlayhead();
    EXPECT_TRUE(state->canUndo());
    const int64_t before = state->zoomTick().v();
    state->undo();
    EXPECT_EQ(state->status(), QStringLiteral("已撤销 · ") + L(splitLabel));
    EXPECT_EQ(state->zoomTick().v(), before + 1);
    EXPECT_TRUE(state->canRedo());
    state->redo();
    EXPECT_EQ(state->status(), QStringLiteral("已重做 · ") + L(splitLabel));
    EXPECT_EQ(state->sources()[0].segments.size(), 2);
}

TEST_F(ModelTest, HistorySurvivesImportsAndRemovals)
{
    const QUuid a = add({makeItem("a.mp4", 10)})[0];
    state->setPlayhead(2);
    state->splitAtPlayhead();

    SourceItem later = makeItem("b.mp4", 20);
    later.segments = segments({{1, 4}, {6, 9}});
    const QUuid b = add({later})[0];
    state->select(b, false, false, {});
    state->setPlayhead(3);

    // The step belongs to a while b is current: a's cut goes away, and b's segments, the current
    // source and the playhead stay put.
    state->undo();
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0, 10}}));
    EXPECT_EQ(state->sources()[1].segments, later.segments);
    EXPECT_EQ(state->primaryID(), b);
    EXPECT_EQ(state->playhead(), 3.0);

    state->redo();
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0, 2}, {2, 10}}));

    state->removeSource(a);
    // The step's source is gone, so no segments change, but the step is still used up: it is
    // reported as undone and moves to the redo stack.
    state->undo();
    EXPECT_EQ(state->status(), QStringLiteral("已撤销 · ") + L(splitLabel));
    ASSERT_EQ(state->sources().size(), 1);
    EXPECT_EQ(state->sources()[0].segments, later.segments);
    EXPECT_TRUE(state->undoStack().isEmpty());
    EXPECT_EQ(state->redoStack().size(), 1);
}

TEST_F(ModelTest, RestorePassesOverEmptyListsAndPullsTheIndexIn)
{
    SourceItem item = makeItem("a.mp4", 10);
    item.segments = segments({{0, 3}});
    SourceItem other = makeItem("b.mp4", 10);
    add({item, other});
    // Index 5 is pulled in to 1, the last of two segments. The empty list leaves the second
    // source's segments alone, and the id that matches no source is skipped.
    state->restoreSegments({
        {item.id(), segments({{0, 1}, {2, 3}}), 5},
        {other.id(), {}, 0},
        {QUuid::createUuid(), segments({{0, 1}}), 0},
    });
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0, 1}, {2, 3}}));
    EXPECT_EQ(state->sources()[0].activeIndex, 1);
    EXPECT_EQ(state->sources()[1].segments, other.segments);
}

} // namespace
