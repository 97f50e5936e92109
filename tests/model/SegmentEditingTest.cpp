/*
 * Checks the edits a user makes to the current source's segments: splitting, activating, deleting
 * and moving edges. The calls that take an index first make that segment active and then act on
 * it, and an index outside the list changes nothing. The split and delete tests look at the
 * ranges, the active index, the status and the undo step, which holds the list as it was before
 * the edit. The save test reads the project file back from disk, with the test scheduler's clock
 * deciding when delayed saves fall due.
 */
#include "ModelTestSupport.h"

#include "model/ProjectFile.h"
#include "store/Loc.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>

using namespace modeltest;

namespace {

using Ranges = std::vector<std::pair<double, double>>;

// Both refusal texts are kept untranslated here and go through L where they are compared with the
// status.
const QString notInside = QStringLiteral("播放头不在任何片段内，先把播放头移到要切的位置");
const QString tooClose = QStringLiteral("切点太靠近片段边缘，先移动播放头再剪切");

// For a cut, wantActive is the index of the right-hand part, which becomes the active segment.
struct SplitCase {
    const char* name;
    QList<Segment> list;
    double playhead;
    Ranges want;        // empty: refused, the list stays as it was
    int64_t wantActive; // for a cut
    QString wantStatus;
};

TEST_F(ModelTest, SplitCutsTheSegmentUnderThePlayheadOnTheFrameGrid)
{
    // The playhead must lie strictly inside a segment and not within half a frame, 0.02 s at 25
    // frames a second, of either edge. With an In at 0.03, a playhead at 0.04 is only 0.01 s away
    // and is refused, while 0.08 is 0.05 s away and cuts. A playhead exactly on an edge or in a
    // gap gets the other message, since no segment contains it. The timecode ends in a frame
    // number, so 0.08 s reads as frame 2.
    const SplitCase cases[] = {
        {"one frame in", segments({{0, 10}}), 0.04, {{0, 0.04}, {0.04, 10}}, 1,
         QStringLiteral("已剪成 2 段 · 切点 00:00:00:01（帧级精确）")},
        {"In off the grid, playhead within half a frame of it", segments({{0.03, 10}}), 0.04, {}, 0, L(tooClose)},
        {"In off the grid, playhead far enough", segments({{0.03, 10}}), 0.08, {{0.03, 0.08}, {0.08, 10}}, 1,
         QStringLiteral("已剪成 2 段 · 切点 00:00:00:02（帧级精确）")},
        {"Out off the grid, playhead within half a frame of it", segments({{0, 9.97}}), 9.96, {}, 0, L(tooClose)},
        {"playhead on an In", segments({{0, 5}, {5, 10}}), 5, {}, 0, L(notInside)},
        {"playhead on the last Out", segments({{0, 10}}), 10, {}, 0, L(notInside)},
        {"playhead in a gap", segments({{0, 4}, {6, 10}}), 5, {}, 0, L(notInside)},
        {"middle of three", segments({{0, 4}, {4, 8}, {8, 10}}), 6, {{0, 4}, {4, 6}, {6, 8}, {8, 10}}, 2,
         QStringLiteral("已剪成 4 段 · 切点 00:00:06:00（帧级精确）")},
    };
    for (const SplitCase& c : cases) {
        SourceItem item = makeItem("a.mp4", 10);
        item.segments = c.list;
        // The list is emptied first so that the added item is the only source, at index 0.
        state->setSources({});
        add({item});
        // One model serves the whole table, so the step recorded by the previous case has to go
        // before the steps are counted.
        state->setUndoStack({});
        state->setPlayhead(c.playhead);
        // Read back and not taken from the case, because the setter may snap the value to a frame.
        const double headBefore = state->playhead();

        state->splitAtPlayhead();

        const SourceItem& out = state->sources()[0];
        EXPECT_EQ(state->status(), c.wantStatus) << c.name;
        if (c.want.empty()) {
            // A refused split must leave no trace but the status: same segments, no undo step,
            // playhead unmoved.
            EXPECT_EQ(out.segments, c.list) << c.name;
            EXPECT_TRUE(state->undoStack().isEmpty()) << c.name;
            EXPECT_EQ(state->playhead(), headBefore) << c.name;
            continue;
        }
        EXPECT_EQ(ranges(out.segments), c.want) << c.name;
        EXPECT_EQ(out.activeIndex, c.wantActive) << c.name;
        // The playhead ends on the In of the new right part, which is the cut itself.
        EXPECT_EQ(state->playhead(), c.want[c.wantActive].first) << c.name;
        // The left part keeps the identity, the right part is new.
        EXPECT_EQ(out.segments[c.wantActive - 1].id, c.list[c.wantActive - 1].id) << c.name;
        EXPECT_FALSE(c.list.contains(out.segments[c.wantActive])) << c.name;
        ASSERT_EQ(state->undoStack().size(), 1) << c.name;
        EXPECT_EQ(state->undoStack()[0].items[0].segments, c.list) << c.name;
        EXPECT_EQ(state->undoStack()[0].label, L(QStringLiteral("剪切片段"))) << c.name;
    }
}

TEST_F(ModelTest, SplitAtAGivenSegmentActivatesAndMovesThePlayheadFirst)
{
    SourceItem item = makeItem("a.mp4", 10);
    item.segments = segments({{0, 4}, {4, 10}});
    add({item});

    // At 25 frames a second 7.013 s is 175.3 frames, which rounds to frame 175, or 7.0 s. The cut
    // uses the snapped position and not the time passed in.
    state->splitSegmentAt(1, 7.013); // the playhead setter snaps to 7.0
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0, 4}, {4, 7}, {7, 10}}));
    EXPECT_EQ(state->sources()[0].activeIndex, 2);
    EXPECT_EQ(state->playhead(), 7.0);

    // Refused on the joint, but the new active index and playhead stay.
    state->splitSegmentAt(0, 4);
    EXPECT_EQ(state->sources()[0].segments.size(), 3);
    EXPECT_EQ(state->sources()[0].activeIndex, 0);
    EXPECT_EQ(state->playhead(), 4.0);
    EXPECT_EQ(state->status(), L(notInside));

    state->setStatus("before");
    // Three segments exist, so 3 is one past the end. The index is checked before anything else,
    // so unlike the refusal above these calls move neither the playhead nor the status.
    state->splitSegmentAt(3, 8);
    state->splitSegmentAt(-1, 8);
    EXPECT_EQ(state->status(), "before");
    EXPECT_EQ(state->playhead(), 4.0);
}

TEST_F(ModelTest, ActivateSetsTheIndexAndReportsTheSegmentLength)
{
    SourceItem item = makeItem("a.mp4", 10);
    item.segments = segments({{0, 2}, {2.5, 6.5}, {7, 10}});
    add({item});
    state->setPlayhead(1);

    // The second argument says whether the playhead follows: with false it stays at 1, with true
    // it goes to the segment's In, as the 7.0 below shows.
    state->activateSegment(1, false);
    EXPECT_EQ(state->sources()[0].activeIndex, 1);
    EXPECT_EQ(state->playhead(), 1.0);
    // Segments are numbered from one in the status, and the length is Out less In: 6.5 - 2.5 = 4
    // s.
    EXPECT_EQ(state->status(), QStringLiteral("片段 2/3 · 00:00:04:00"));

    state->activateSegment(2, true);
    EXPECT_EQ(state->playhead(), 7.0);
    // Activating is a selection and not an edit, so it records no undo step.
    EXPECT_TRUE(state->undoStack().isEmpty());

    state->setStatus("before");
    state->activateSegment(3, true);
    state->activateSegment(-1, true);
    EXPECT_EQ(state->sources()[0].activeIndex, 2);
    EXPECT_EQ(state->status(), "before");
}

struct DeleteCase {
    const char* name;
    QList<Segment> list;
    int64_t activeIndex;
    Ranges want;
    int64_t wantActive;
    QString wantStatus;
};

TEST_F(ModelTest, DeleteRemovesTheActiveSegmentOrRestoresTheWholeClip)
{
    // Deleting the only segment restores the clip from its first keyframe, 0.5 s here, and not
    // from 0. Otherwise the active index stays where it is and so lands on the following segment,
    // unless the last one went: index 2 of three becomes 1. An index past the end is pulled in
    // before the delete, so 7 removes the second of two and leaves 0.
    const DeleteCase cases[] = {
        {"the only segment: from the first keyframe to the end", segments({{2, 5}}), 0, {{0.5, 20}}, 0,
         L(QStringLiteral("已还原为完整时长"))},
        {"the last of three, active", segments({{0, 2}, {3, 5}, {6, 8}}), 2, {{0, 2}, {3, 5}}, 1,
         QStringLiteral("已删除片段 · 剩 2 段")},
        {"the middle one", segments({{0, 2}, {3, 5}, {6, 8}}), 1, {{0, 2}, {6, 8}}, 1,
         QStringLiteral("已删除片段 · 剩 2 段")},
        {"an index past the end deletes the last", segments({{0, 2}, {3, 5}}), 7, {{0, 2}}, 0,
         QStringLiteral("已删除片段 · 剩 1 段")},
    };
    for (const DeleteCase& c : cases) {
        SourceItem item("/clips/k.mp4", makeInfo(20, 25, 1, {0.5, 2.5}));
        item.segments = c.list;
        item.activeIndex = c.activeIndex;
        state->setSources({});
        add({item});
        state->setUndoStack({});
        state->setPlayhead(4.2);

        state->deleteActiveSegment();

        const SourceItem& out = state->sources()[0];
        EXPECT_EQ(ranges(out.segments), c.want) << c.name;
        EXPECT_EQ(out.activeIndex, c.wantActive) << c.name;
        EXPECT_EQ(state->status(), c.wantStatus) << c.name;
        // Deleting leaves the playhead alone, even where it now stands outside the remaining
        // segments.
        EXPECT_EQ(state->playhead(), 4.2) << c.name;
        ASSERT_EQ(state->undoStack().size(), 1) << c.name;
        EXPECT_EQ(state->undoStack()[0].label, L(QStringLiteral("删除片段"))) << c.name;
    }
}

TEST_F(ModelTest, DeleteAtAnIndexActivatesItFirst)
{
    SourceItem item = makeItem("a.mp4", 10);
    item.segments = segments({{0, 2}, {3, 5}, {6, 8}});
    add({item});
    state->deleteSegmentAt(0);
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{3, 5}, {6, 8}}));
    EXPECT_EQ(state->sources()[0].activeIndex, 0);
    // The step holds the list as it was, with the index the delete acted on.
    EXPECT_EQ(state->undoStack().last().items[0].activeIndex, 0);

    // Two segments are left, so index 2 is outside the list: nothing is removed and no second undo
    // step appears.
    state->deleteSegmentAt(2);
    EXPECT_EQ(state->sources()[0].segments.size(), 2);
    EXPECT_EQ(state->undoStack().size(), 1);
}

TEST_F(ModelTest, DeleteOthersKeepsTheChosenSegmentItself)
{
    SourceItem item = makeItem("a.mp4", 10);
    item.segments = segments({{0, 2}, {3, 5}, {6, 8}});
    // The active segment differs from the one kept, so the result shows that the argument decides
    // and not the active index.
    item.activeIndex = 2;
    const Segment kept = item.segments[1];
    add({item});

    state->deleteOtherSegments(1);
    const SourceItem& out = state->sources()[0];
    ASSERT_EQ(out.segments.size(), 1);
    EXPECT_EQ(out.segments[0], kept);
    EXPECT_EQ(out.activeIndex, 0);
    // The playhead moves to the kept segment's In, unlike after a plain delete.
    EXPECT_EQ(state->playhead(), 3.0);
    EXPECT_EQ(state->status(), L(QStringLiteral("已只保留 1 段")));
    EXPECT_EQ(state->undoStack().last().label, L(QStringLiteral("删除全部其他片段")));

    // With one segment left, or an index outside, nothing happens.
    state->deleteOtherSegments(0);
    state->deleteOtherSegments(5);
    EXPECT_EQ(state->undoStack().size(), 1);
}

// The segment count of the first source as the project file holds it, or -1
// when no file has been written.
qsizetype savedSegmentCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    const ProjectFile::Decoded decoded =
        ProjectFile::decode(std::string_view(bytes.constData(), size_t(bytes.size())), QDateTime());
    // A file that does not decode or holds no source also gives -1, so a count of zero or more
    // means that a project was really read.
    if (!decoded.file || decoded.file->sources.empty())
        return -1;
    return qsizetype(decoded.file->sources[0].segmentPairs().size());
}

struct SaveCase {
    const char* name;
    std::function<void(AppState&)> edit;
    qsizetype wantSaved;
};

TEST_F(ModelTest, EditsSaveTheProjectAtOnceAndEdgeEditsASecondAfterTheLast)
{
    // The autosave file, which the saves make again after each removal that
    // shows them (a project file gone from under the program is not written).
    QTemporaryDir folder;
    // This must be set before autosaveURL is asked for the path, so that the saves go to the
    // temporary folder.
    const ScopedEnv home("TARNELL_HOME", folder.path().toStdString());
    const QString project = AppState::autosaveURL();
    SourceItem item = makeItem("a.mp4", 10);
    item.segments = segments({{0, 4}, {4, 10}});
    add({item});
    // The edits build on one another and must run in this order. From two segments, the split
    // makes three, the delete two, undo brings back three, redo returns to two, and deleting the
    // others leaves one.
    const SaveCase cases[] = {
        {"split", [](AppState& s) { s.setPlayhead(6); s.splitAtPlayhead(); }, 3},
        {"delete", [](AppState& s) { s.deleteSegmentAt(0); }, 2},
        {"undo", [](AppState& s) { s.undo(); }, 3},
        {"redo", [](AppState& s) { s.redo(); }, 2},
        {"delete the others", [](AppState& s) { s.deleteOtherSegments(1); }, 1},
    };
    for (const SaveCase& c : cases) {
        // With the old file gone, whatever is found after the edit was written by that edit. It is
        // read without waiting, so the save must be finished when the edit returns.
        QFile::remove(project);
        c.edit(*state);
        EXPECT_EQ(savedSegmentCount(project), c.wantSaved) << c.name;
    }

    QFile::remove(project);
    state->setPlayhead(8);
    state->splitAtPlayhead();
    ASSERT_EQ(savedSegmentCount(project), 2);
    QFile::remove(project);
    // The edits fall at 0, 0.5 and 1.0 s on the test clock, which then stands at 1.5 s. Each
    // restarts the one-second wait, so the save is due at 2.0 s. Had the first edit's wait kept
    // running, a file would already be there.
    for (double t : {7.0, 7.4, 7.6}) {
        state->applyEdgeEdit(1, true, t, 0);
        scheduler.advance(0.5);
    }
    // Waits for any save already handed over, so that the missing file means none was started and
    // not that one is still being written.
    state->waitForSaves();
    EXPECT_EQ(savedSegmentCount(project), -1);
    // Takes the clock to 2.01 s, just past the moment the save falls due.
    scheduler.advance(0.51);
    state->waitForSaves(); // the edge edits' save runs on the save thread
    EXPECT_EQ(savedSegmentCount(project), 2);
}

TEST_F(ModelTest, WithoutACurrentSourceEditingDoesNothing)
{
    state->setStatus("before");
    // No source is ever added in this test, so each call below has to return before it announces a
    // change.
    Counter changes(state.get(), &AppState::objectWillChange);
    state->activateSegment(0, true);
    state->splitAtPlayhead();
    state->splitSegmentAt(0, 1);
    state->deleteActiveSegment();
    state->deleteSegmentAt(0);
    state->deleteOtherSegments(0);
    state->applyEdgeEdit(0, true, 1, 0);
    // The calls with a result report the missing source through it: false for the drag, no range
    // for the edge. The shared drag store must stay empty too, or a drag would seem to be under
    // way.
    EXPECT_FALSE(state->updateEdgeDrag(0, true, 1, 0, 0));
    EXPECT_FALSE(state->edgeRange(0, true));
    EXPECT_EQ(changes.count, 0);
    EXPECT_FALSE(EdgeDragStore::shared().drag());
}

} // namespace
