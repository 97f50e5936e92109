/*
 * Drives AppState's selection, playhead and zoomed timeline view through direct calls and checks
 * the state that results. A click goes through select(), which updates the selection set and the
 * current source, rewinds the playhead and brings in the zoom and start of the source that becomes
 * current. The playhead lives in PlayheadStore::shared(), so tests can write it behind the model's
 * back and AppState objects see the same value. Delayed work runs on the fixture's scheduler,
 * which moves when a test advances it.
 */
#include "ModelTestSupport.h"

#include "diagnostics/StallWatch.h"

#include <QFile>
#include <QRegularExpression>

using namespace modeltest;

namespace {

// Five 60-second sources, a.mp4 to e.mp4, are addressed by the letters A to E, so tables can write
// a selection as a string such as "BC".
class Selection : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        ids = add({makeItem("a.mp4", 60), makeItem("b.mp4", 60), makeItem("c.mp4", 60), makeItem("d.mp4", 60),
                   makeItem("e.mp4", 60)});
    }
    // Valid for 'A' to 'E' alone: the letter is used as an index into ids without a range check,
    // so 'C' gives ids[2].
    QUuid id(char name) const { return ids[name - 'A']; }
    // An empty string gives an empty set. Order and repeats in the string don't matter because the
    // result is a QSet.
    QSet<QUuid> set(const char* names) const
    {
        QSet<QUuid> out;
        for (const char* n = names; *n; ++n)
            out.insert(id(*n));
        return out;
    }
    QList<QUuid> ids;
};

// One click on a prepared selection. The visible string lists the filtered rows in display order,
// which is what a shift range is measured along.
struct SelectCase {
    const char* name;
    const char* selected;
    char primary; // 0: none
    const char* visible;
    char click;
    bool command, shift;
    const char* wantSelected;
    char wantPrimary;
};

// Command takes effect in a shift click only when no range can be made. A range needs a current
// source, and that source must be among the visible rows; otherwise shift counts for nothing. When
// the last selected source is toggled off, the selection is empty but a source stays current: the
// first one, A.
TEST_F(Selection, ClickTable)
{
    const SelectCase cases[] = {
        {"shift range keeps what it held", "AB", 'B', "ABCDE", 'D', false, true, "ABCD", 'D'},
        {"shift range upwards", "D", 'D', "ABCDE", 'B', false, true, "BCD", 'B'},
        {"shift without a primary is a plain click", "C", 0, "ABCDE", 'D', false, true, "D", 'D'},
        {"shift without a primary, ctrl held, toggles", "C", 0, "ABCDE", 'D', true, true, "CD", 'D'},
        {"shift with the primary filtered out", "B", 'B', "CDE", 'D', false, true, "D", 'D'},
        {"ctrl adds and makes current", "A", 'A', "", 'C', true, false, "AC", 'C'},
        {"ctrl removes a selected source that is not current", "AC", 'C', "", 'A', true, false, "C", 'C'},
        {"ctrl removes the only selected current source", "C", 'C', "", 'C', true, false, "", 'A'},
        {"ctrl removes the current source, another stays selected", "BC", 'C', "", 'C', true, false, "B", 'B'},
        {"plain click", "ABC", 'A', "ABCDE", 'E', false, false, "E", 'E'},
    };
    for (const SelectCase& c : cases) {
        // Selection and current source are set separately so that a row can hold states clicks
        // alone would not leave, such as C selected with nothing current.
        state->setSelection(set(c.selected));
        state->setPrimaryID(c.primary ? std::optional<QUuid>(id(c.primary)) : std::nullopt);
        QList<QUuid> visible;
        for (const char* n = c.visible; *n; ++n)
            visible.append(id(*n));
        // A non-zero start makes the rewind visible; with the playhead already at 0 the last check
        // would pass even if select() left it alone.
        PlayheadStore::shared().setValue(3.0);

        state->select(id(c.click), c.command, c.shift, visible);

        EXPECT_EQ(state->selection(), set(c.wantSelected)) << c.name;
        EXPECT_EQ(state->primaryID(), id(c.wantPrimary)) << c.name;
        // The rewind is expected in each row, including the one where ctrl removes A and C stays
        // current.
        EXPECT_EQ(state->playhead(), 0) << c.name;
    }
}

TEST_F(Selection, PlayheadSnapsToTheFrameGridAndSkipsUnchangedValues)
{
    Counter changes(&PlayheadStore::shared(), &PlayheadStore::valueWillChange);
    state->setPlayhead(1.234);
    EXPECT_DOUBLE_EQ(state->playhead(), 1.24);
    state->setPlayhead(1.238); // the same frame: nothing stored, nobody told
    EXPECT_EQ(changes.count, 1);
    EXPECT_DOUBLE_EQ(state->oneFrame(), 0.04);

    // A second model without sources has no frame rate to snap to, so the value is stored as given
    // and oneFrame() falls back to a whole second.
    AppState empty(scheduler);
    empty.setPlayhead(1.234); // no current source: unsnapped
    EXPECT_EQ(empty.playhead(), 1.234);
    EXPECT_EQ(empty.oneFrame(), 1.0);
    EXPECT_FALSE(empty.currentItem());
}

// A primary ID that matches no source, or none at all, still resolves to the first source, so
// callers get an item as long as the list isn't empty.
TEST_F(Selection, CurrentItemFallsBackToTheFirstSource)
{
    state->setPrimaryID(QUuid::createUuid()); // e.g. between a removal and its repair
    EXPECT_EQ(state->currentItem()->id(), id('A'));
    state->setPrimaryID(std::nullopt);
    EXPECT_EQ(state->currentIndex(), 0);
    // Given as D then B but expected as B then D: selectedItems() follows the source list, not the
    // order of selecting.
    state->setSelection(set("DB"));
    QList<QUuid> selected;
    for (const SourceItem& item : state->selectedItems())
        selected.append(item.id());
    EXPECT_EQ(selected, (QList<QUuid>{id('B'), id('D')}));
}

// Zoom and start are saved for the outgoing source and restored for the incoming one. A source not
// yet visited starts at zoom 1, start 0.
TEST_F(Selection, EachSourceKeepsItsOwnView)
{
    state->setZoom(8, 12);
    state->select(id('B'), false, false, {});
    EXPECT_EQ(state->timelineZoom, 1);
    EXPECT_EQ(state->timelineStart, 0);
    state->setZoom(4, 30);
    state->select(id('A'), false, false, {});
    EXPECT_EQ(state->timelineZoom, 8);
    EXPECT_EQ(state->timelineStart, 12);

    // Switching while the old player still plays on a zoomed view: the
    // playhead's follow-scroll must not wipe the incoming source's start.
    state->setIsPlaying(true);
    // 15 lies inside A's view, which shows 60 / 8 = 7.5 s from 12. B's view runs from 30 to 45, so
    // a follow-scroll to the rewound playhead would drag its start away from 30.
    PlayheadStore::shared().setValue(15);
    state->select(id('B'), false, false, {});
    EXPECT_EQ(state->timelineZoom, 4);
    EXPECT_EQ(state->timelineStart, 30);
}

// At zoom 10 the 100-second clip shows 10 s. From start 20 the right edge is 30, and scrolling
// begins once the playhead passes 29.95.
TEST_F(Selection, PlayingOnAZoomedViewKeepsThePlayheadInSight)
{
    state->setSources({makeItem("long.mp4", 100, 30, 1)});
    state->select(state->sources()[0].id(), false, false, {});
    state->setZoom(10, 20);
    state->setIsPlaying(true);
    state->setPlayhead(29.94); // one margin (0.05 s) inside the right edge or more: no scroll
    EXPECT_EQ(state->timelineStart, 20);
    state->setPlayhead(29.96); // snaps to 29.9667
    // The playhead is put one margin inside the right edge: 29.9667 - 10 + 0.05 gives a start of
    // about 20.0167.
    EXPECT_NEAR(state->timelineStart, state->playhead() - 10 + 0.05, 1e-9);

    state->setZoom(10, 90);
    // Snaps to 100, for which the margin rule would give 90.05; the start is held at 100 - 10 =
    // 90.
    state->setPlayhead(99.99);
    EXPECT_EQ(state->timelineStart, 90); // never past the end of the clip
    // A jump to the left of the view places the playhead one margin inside the left edge, hence 50
    // - 0.05.
    state->setPlayhead(50);
    EXPECT_DOUBLE_EQ(state->timelineStart, 49.95);

    state->setIsPlaying(false);
    state->setPlayhead(10); // paused: the view stays
    EXPECT_DOUBLE_EQ(state->timelineStart, 49.95);
}

// onSelect runs repeatedly while a band is dragged and onCommit once at its end. marqueeAnchor
// remembers which row the band has already made current, so later updates change the selection
// without switching source again.
TEST_F(Selection, RubberBandMakesItsFirstRowCurrentOncePerBand)
{
    Counter switches(state.get(), &AppState::primaryIDWillChange);
    state->marquee().onSelect(set("CD"), id('C'));
    EXPECT_EQ(state->primaryID(), id('C'));
    EXPECT_EQ(state->selection(), set("CD"));
    EXPECT_EQ(state->marqueeAnchor, id('C'));
    // Taken as a baseline instead of a fixed number, because what matters is that further updates
    // of the same band add no switch.
    const int afterFirst = switches.count;

    state->marquee().onSelect(set("CDE"), id('C'));
    state->marquee().onSelect(set("C"), id('C'));
    EXPECT_EQ(switches.count, afterFirst);
    EXPECT_EQ(state->selection(), set("C"));

    state->marquee().onCommit(set("CD"), id('C'));
    EXPECT_EQ(state->selection(), set("CD"));
    EXPECT_FALSE(state->marqueeAnchor);
    EXPECT_EQ(state->primaryID(), id('C'));

    // A band that starts below the rows reports no first hit: nothing becomes current.
    state->marquee().onSelect({}, std::nullopt);
    state->marquee().onCommit({}, std::nullopt);
    EXPECT_TRUE(state->selection().isEmpty());
    EXPECT_EQ(state->primaryID(), id('C'));
    EXPECT_TRUE(state->marquee().isInstalled());
}

// Visuals are loaded 0.2 s after the last switch, and each switch restarts that wait. Stepping
// quickly through a list therefore loads nothing for the sources passed over.
TEST_F(Selection, SwitchingLeavesABreadcrumbAndLoadsVisualsForTheLastSourceOnly)
{
    SourceItem longName = makeItem("a-very-long-file-name-that-goes-on-and-on.mp4", 60);
    state->setSources(state->sources() + QList<SourceItem>{longName});
    state->select(id('B'), false, false, {});
    scheduler.advance(0.1);
    state->select(longName.id(), false, false, {});
    EXPECT_TRUE(state->visualsWork.isPending());
    // 0.29 s after B was selected but 0.19 s after the second switch: work still due from the
    // first would have run by now.
    scheduler.advance(0.19);
    EXPECT_TRUE(state->visualsWork.isPending());
    scheduler.advance(0.01);
    EXPECT_FALSE(state->visualsWork.isPending());

    QFile log(StallWatch::logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    // The line holds the time, the file name, the zoom with one decimal and the memory in whole
    // megabytes. Changing the log format means changing this pattern.
    const QRegularExpression shape(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d 切换到 (.*) zoom=1\\.0 内存=\\d+MB$"));
    const QRegularExpressionMatch last = shape.match(lines.last());
    ASSERT_TRUE(last.hasMatch()) << lines.last().toStdString();
    // Names are cut to 28 characters in the log, which is why the test needs a long one.
    EXPECT_EQ(last.captured(1), longName.fileName().left(28));
    EXPECT_TRUE(shape.match(lines[lines.size() - 2]).hasMatch());
}

// Uses the base fixture because it needs its own names. The query "b" also matches B1.mov, so the
// filter ignores case, and rows a and c are hidden.
TEST_F(ModelTest, MoveSelectionStepsThroughTheFilteredList)
{
    const QList<QUuid> ids =
        add({makeItem("a.mp4", 10), makeItem("B1.mov", 10), makeItem("c.mp4", 10), makeItem("b2.mp4", 10)});
    const QUuid a = ids[0], b1 = ids[1], c = ids[2], b2 = ids[3];
    state->setQuery("b");
    EXPECT_EQ(state->visibleSourceIDs(), (QList<QUuid>{b1, b2}));

    struct Step {
        const char* name;
        QUuid from;
        int delta;
        QUuid want;
    };
    const Step steps[] = {
        {"hidden current, down: first visible", c, +1, b1},
        {"hidden current, up: first visible", c, -1, b1},
        {"down", b1, +1, b2},
        {"down at the bottom stays", b2, +1, b2},
        {"up at the top stays", b1, -1, b1},
        {"up", b2, -1, b1},
    };
    for (const Step& s : steps) {
        state->select(s.from, false, false, {});
        // Adding the hidden source a to the selection shows whether a move collapses it to the
        // target, as a plain click does.
        state->setSelection({s.from, a});
        state->moveSelection(s.delta);
        EXPECT_EQ(state->primaryID(), s.want) << s.name;
        // At either end nothing moves, and the selection is left unchecked there.
        if (s.want != s.from) {
            EXPECT_EQ(state->selection(), QSet<QUuid>{s.want}) << s.name; // a plain click
        }
    }

    // With no visible rows there is nowhere to step, so the current source stays even though it is
    // hidden.
    state->setQuery("zzz");
    state->select(a, false, false, {});
    state->moveSelection(+1);
    EXPECT_EQ(state->primaryID(), a);
}

} // namespace
