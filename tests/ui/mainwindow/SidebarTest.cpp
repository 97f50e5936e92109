/*
 * Checks the sidebar against a real model: text formatting, row menus, selection by click and by
 * rubber band, scrolling, and how names and states are shown. Input goes either to a row's mouse
 * layer or to the native window, and the tests then read the model and the row widgets. Changes to
 * the model reach the rows only after pending events are processed, which is why most steps settle
 * before looking at them. Row widgets exist only near the visible part, so a row has to be in or
 * near sight to be clicked or inspected. No media files are needed, because covers and waveforms
 * are replaced with empty results.
 */
#include "ui/mainwindow/Sidebar.h"

#include "diagnostics/StallWatch.h"
#include "model/AppState.h"
#include "model/PlayheadStore.h"
#include "system/Scheduler.h"
#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/mainwindow/DurationText.h"
#include "ui/mainwindow/MarqueeOverlay.h"
#include "ui/mainwindow/RowMouseView.h"
#include "ui/mainwindow/SidebarControls.h"
#include "ui/mainwindow/SourceList.h"
#include "ui/mainwindow/SourceRow.h"
#include "support/Fixtures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Describes a clip without any file behind it. Only the duration varies; the other values agree
// with each other, such as the rate of 25 with 25/1 and the one sync sample with its count.
MediaInfo info(double duration)
{
    MediaInfo result;
    result.duration = duration;
    result.video.mediaType = "vide";
    result.video.codecName = "H.264";
    result.video.width = 1920;
    result.video.height = 1080;
    result.video.frameRateNum = 25;
    result.video.frameRateDen = 1;
    result.video.frameRate = 25;
    result.syncSamples = {0.0};
    result.syncCount = 1;
    return result;
}

TEST(DurationText, RoundsFirstThenPicksTheForm)
{
    struct Case {
        double seconds;
        const char* format;
        const char* expected;
    };
    // Rounding comes before the choice of form: 3599.5 becomes 3600 and gets an hours field, while
    // 3599.4 stays at 59:59. The badge form drops the hour's leading zero (1:00:00) but keeps two
    // digits for the minutes. Negative and undefined durations show as 00:00.
    const Case cases[] = {
        {3599.5, durationformat::padded, "01:00:00"}, {3599.4, durationformat::padded, "59:59"},
        {36000, durationformat::padded, "10:00:00"},  {36000, durationformat::badge, "10:00:00"},
        {3600, durationformat::badge, "1:00:00"},     {-5, durationformat::padded, "00:00"},
        {59.6, durationformat::badge, "01:00"},       {60.4, durationformat::padded, "01:00"},
        {0.49, durationformat::padded, "00:00"},      {std::nan(""), durationformat::padded, "00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(durationText(c.seconds, c.format).toStdString(), c.expected) << c.seconds;
}

TEST(RowMenu, OneRowAndAMultipleSelectionHaveTheirTitles)
{
    using A = RowMenuEntry::Action;
    // The arguments are whether the clicked row is selected, how many rows are selected, and the
    // row's name. Empty entries stand for separators.
    const QList<RowMenuEntry> one = rowMenuEntries(true, 1, QStringLiteral("a.mp4"));
    const QList<RowMenuEntry> expectedOne = {{QStringLiteral("在文件管理器中显示"), A::reveal},
                                             {},
                                             {QStringLiteral("移除「a.mp4」"), A::remove},
                                             {},
                                             {QStringLiteral("清空列表"), A::clear}};
    EXPECT_EQ(one, expectedOne);
    // For several rows the titles give the number instead of the name, and removal uses a
    // different action, which concerns the selection and not the clicked row.
    const QList<RowMenuEntry> three = rowMenuEntries(true, 3, QStringLiteral("a.mp4"));
    const QList<RowMenuEntry> expectedThree = {{QStringLiteral("在文件管理器中显示选中的 3 项"), A::reveal},
                                               {},
                                               {QStringLiteral("移除选中的 3 条"), A::removeSelected},
                                               {},
                                               {QStringLiteral("清空列表"), A::clear}};
    EXPECT_EQ(three, expectedThree);
    // A row outside a selection of three shows the one-row items.
    EXPECT_EQ(rowMenuEntries(false, 3, QStringLiteral("a.mp4")), expectedOne);
}

// A sidebar in a shown, active window, 30 points in from the window's edges,
// over a model on a hand-driven clock whose covers are never decoded.
class SidebarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The playhead store is shared by the whole process, so a value left by an earlier test is
        // cleared first.
        PlayheadStore::shared().setValue(0);
        state = std::make_unique<AppState>(scheduler);
        state->visualsMakers.frameImages = [](const QString&, int, double) { return QList<QImage>(); };
        state->visualsMakers.waveformPeaks = [](const QString&, int) { return QList<double>(); };
        window = std::make_unique<QWidget>();
        window->resize(400, 760);
        sidebar = new Sidebar(*state, window.get());
        // The offset of 30 makes the sidebar's coordinates differ from the window's, so a mix-up
        // between the two would show in the band tests.
        sidebar->setGeometry(30, 30, 300, 700);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The sidebar refers to the model, so the window is destroyed first. The cover queue is static
    // and outlasts this model; waiting for it keeps its work from running on into the next test.
    void TearDown() override
    {
        window.reset();
        state.reset();
        AppState::coverQueue().waitForDone();
    }

    // Appends clips to the ones already there and returns their ids in the order of the names. The
    // ids are taken from the items before they go to the model, so a test can name rows without
    // searching for them.
    QList<QUuid> add(const QStringList& names, double duration = 10)
    {
        QList<SourceItem> items;
        QList<QUuid> ids;
        for (const QString& name : names) {
            items.append(SourceItem("/clips/" + name, info(duration)));
            ids.append(items.last().id());
        }
        state->setSources(state->sources() + items);
        // Only the first batch selects something, namely its first clip; later calls leave the
        // current row alone. With no current source the list of names must not be empty.
        if (!state->primaryID())
            state->select(ids.first(), false, false, {});
        settle();
        return ids;
    }

    QList<QUuid> addSix()
    {
        return add({"clip1.mp4", "clip2.mp4", "clip3.mp4", "clip4.mp4", "clip5.mp4", "clip6.mp4"});
    }

    // Handles the events that are pending now. The sidebar brings its rows up to date with the
    // model this way, so rows are read after it.
    static void settle() { QCoreApplication::processEvents(); }

    RowMouseView* rowInput(const QUuid& id) const
    {
        // Null when the row is too far out of sight to have a widget, or when the id is not in the
        // list.
        SourceRow* row = sidebar->list()->rowWidget(id);
        return row != nullptr ? row->mouseView() : nullptr;
    }

    void click(const QUuid& id, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        RowMouseView* input = rowInput(id);
        // A fatal check in a helper leaves only the helper: the test is marked as failed but
        // carries on after the call.
        ASSERT_NE(input, nullptr);
        QTest::mouseClick(input, button, modifiers, QPoint(input->width() / 2, input->height() / 2));
        settle();
    }

    // A point of the row in window coordinates.
    QPoint inWindow(const QUuid& id, QPoint offset) const
    {
        // Without a null check, unlike click: the row must have a widget when this is called.
        return rowInput(id)->mapTo(window.get(), offset);
    }

    QSet<QUuid> set(std::initializer_list<QUuid> ids) const { return QSet<QUuid>(ids); }

    // Band gestures go through the window, as the desktop delivers them, so
    // the rubber band's application filter sees them first.
    QWindow* handle() const { return window->windowHandle(); }

    ManualScheduler scheduler;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    Sidebar* sidebar = nullptr;
};

TEST_F(SidebarTest, ClicksSelectWithShiftAndCtrl)
{
    // Adding the six clips also makes the first one current, which the last check of this test
    // comes back to.
    const QList<QUuid> ids = addSix();
    click(ids[1]);
    EXPECT_EQ(state->selection(), set({ids[1]}));
    // Shift extends from the row clicked before, row 2, to row 5 and makes the clicked end the
    // current row.
    click(ids[4], Qt::ShiftModifier);
    EXPECT_EQ(state->selection(), set({ids[1], ids[2], ids[3], ids[4]}));
    EXPECT_EQ(state->primaryID(), ids[4]);
    // The rows show it: selected fill on four, the marker on row 5.
    EXPECT_TRUE(sidebar->list()->rowWidget(ids[2])->rowItem()->selected);
    EXPECT_TRUE(sidebar->list()->rowWidget(ids[4])->rowItem()->primary);
    EXPECT_FALSE(sidebar->list()->rowWidget(ids[5])->rowItem()->selected);

    click(ids[2]);
    EXPECT_EQ(state->selection(), set({ids[2]}));
    // Ctrl on the only selected row takes it out and leaves nothing selected. The model still
    // keeps a current source, and that is the first clip again.
    click(ids[2], Qt::ControlModifier);
    EXPECT_TRUE(state->selection().isEmpty());
    EXPECT_EQ(state->primaryID(), ids[0]);
}

TEST_F(SidebarTest, EveryLeftPressLeavesAnEscapedBreadcrumb)
{
    // The line break in the name would start a second log line that looks like an entry with its
    // own time.
    const QList<QUuid> ids = add({"evil\n12:00:00 forged.mp4"});
    // An earlier log is removed, so the text read below comes from this one click.
    QFile::remove(StallWatch::logPath());
    click(ids[0]);
    QFile log(StallWatch::logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The name's break has to appear as a backslash and an n, while the real line break comes only
    // at the end of the entry.
    EXPECT_TRUE(text.contains(QStringLiteral(" 点击列表行 evil\\n12:00:00 forged.mp4\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("\n12:00:00 forged")));
}

TEST_F(SidebarTest, CompactBelow262PointsAndTheQueryFiltersRowsNotTheCount)
{
    // Durations of 0 keep the total at 00:00, so the label's text depends on the width and the
    // count alone.
    add({"a_clip_01.mov", "holiday.mp4", "CLIP_b.mp4", "x.mp4", "y.mp4", "z.mp4"}, 0);
    // Half a point under the limit of 262: the header drops the total time and the import button
    // takes its short title. At exactly 262 the full form returns.
    state->setSidebarWidth(261.5);
    settle();
    EXPECT_EQ(sidebar->countLabel()->text(), Lf("%d 条", 6));
    EXPECT_TRUE(sidebar->importButton()->compact());
    EXPECT_EQ(sidebar->importButton()->title(), L("导入"));
    EXPECT_TRUE(sidebar->list()->liveRows().first()->rowItem()->compact);

    state->setSidebarWidth(262);
    settle();
    EXPECT_EQ(sidebar->countLabel()->text(), Lf("%d 条 · %@", 6, QStringLiteral("00:00")));
    EXPECT_EQ(sidebar->importButton()->title(), L("导入视频 / 文件夹"));

    // The text reaches the model at once, but the rows follow only after settling. Matching
    // ignores case and looks anywhere in the name, so CLIP finds a_clip_01.mov too.
    sidebar->searchField()->lineEdit()->setText(QStringLiteral("CLIP"));
    EXPECT_EQ(state->query(), QStringLiteral("CLIP"));
    settle();
    QStringList shown;
    for (SourceRow* row : sidebar->list()->liveRows())
        shown << row->rowItem()->item.fileName();
    EXPECT_EQ(shown, QStringList({"a_clip_01.mov", "CLIP_b.mp4"}));
    EXPECT_EQ(sidebar->countLabel()->text(), Lf("%d 条 · %@", 6, QStringLiteral("00:00")));
    // Nothing matches: an empty list and no hint.
    state->setQuery(QStringLiteral("nothing"));
    settle();
    // The link works in both directions: a query set in the model appears in the field.
    EXPECT_EQ(sidebar->searchField()->lineEdit()->text(), QStringLiteral("nothing"));
    EXPECT_TRUE(sidebar->list()->liveRows().isEmpty());
    // The hint is meant for a list without sources. Here six exist and are merely filtered out.
    EXPECT_TRUE(sidebar->emptyHint()->isHidden());
}

TEST_F(SidebarTest, TheHeaderCountsTheTotalDurationAndTheHintShowsOnlyWithoutSources)
{
    // isHidden asks for the widget's own flag and doesn't depend on whether its parents are on
    // screen.
    EXPECT_FALSE(sidebar->emptyHint()->isHidden());
    EXPECT_FALSE(sidebar->trashButton()->isEnabled());
    state->setSidebarWidth(300);
    // 10 + 20.4 + 30 = 60.4 seconds, which rounds to 60 and shows as 01:00.
    QList<SourceItem> items{SourceItem("/c/a.mp4", info(10)), SourceItem("/c/b.mp4", info(20.4)),
                            SourceItem("/c/c.mp4", info(30))};
    state->setSources(items);
    settle();
    EXPECT_EQ(sidebar->countLabel()->text(), Lf("%d 条 · %@", 3, QStringLiteral("01:00")));
    EXPECT_TRUE(sidebar->emptyHint()->isHidden());
    EXPECT_TRUE(sidebar->trashButton()->isEnabled());
    // Trash with nothing selected still asks the model (which removes the
    // current source, if any).
    state->setPrimaryID(items[1].id());
    state->setSelection({});
    sidebar->trashButton()->click();
    EXPECT_EQ(state->sources().size(), 2);
    state->clearSources();
    settle();
    EXPECT_FALSE(sidebar->emptyHint()->isHidden());
}

TEST_F(SidebarTest, ARightClickSelectsAndOpensTheMenuUnlessSwitchedOff)
{
    const QList<QUuid> ids = addSix();
    state->setSelection({ids[0], ids[1], ids[2]});
    settle();
    {
        ::setenv("TARNELL_NOTMENU", "1", 1);
        // With the variable set, the right click still selects the row but opens no menu. The row
        // lies outside the selection of three, so it replaces that selection.
        click(ids[4], Qt::NoModifier, Qt::RightButton);
        ::unsetenv("TARNELL_NOTMENU");
        EXPECT_EQ(state->selection(), set({ids[4]}));
        EXPECT_EQ(RowMouseView::lastMenu(), nullptr);
    }
    // One of three selected rows keeps the selection and offers the
    // multiple-selection items.
    state->setSelection({ids[0], ids[1], ids[2]});
    settle();
    // This row is part of the selection, so the right click leaves all three selected and the menu
    // speaks of three.
    click(ids[1], Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(state->selection(), set({ids[0], ids[1], ids[2]}));
    auto* menu = qobject_cast<QMenu*>(RowMouseView::lastMenu());
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            titles << action->text();
    EXPECT_EQ(titles, QStringList({"在文件管理器中显示选中的 3 项", "移除选中的 3 条", "清空列表"}));
    // Separators count as actions too: 0 is reveal, 1 a separator, and 2 removes the selected
    // rows, leaving 6 - 3 = 3.
    menu->actions()[2]->trigger(); // remove the selected rows
    EXPECT_EQ(state->sources().size(), 3);
    menu->close();
}

TEST_F(SidebarTest, OneSelectedSourceIsDescribedEvenWhenAnotherIsCurrent)
{
    const QList<QUuid> ids = add({"a.mp4", "b.mp4"});
    // The second clip gets one segment of 4 seconds, which then counts in place of its full 10.
    state->updateSources([](QList<SourceItem>& list) { list[1].segments = {Segment(0, 4)}; });
    state->setPrimaryID(ids[0]);
    state->setSelection({ids[1]});
    // The summary follows the selection, not the current source: the first clip is current, yet
    // the text gives the second one's 4 seconds.
    EXPECT_EQ(Sidebar::selectionSummary(*state), Lf("已选 1 条 · %@", QStringLiteral("00:04")));
    state->setSelection({});
    EXPECT_EQ(Sidebar::selectionSummary(*state), L("未选择"));
    state->setSelection({ids[0], ids[1]});
    // The first clip has no segments and counts with its whole length: 10 + 4 = 14.
    EXPECT_EQ(Sidebar::selectionSummary(*state), Lf("已选 %d 条 · 合计 %@", 2, QStringLiteral("00:14")));
}

TEST_F(SidebarTest, OnlyRowsNearTheVisiblePartExistAndEachAsksForItsCoverAsItAppears)
{
    QStringList names;
    for (int i = 0; i < 400; ++i)
        names << QStringLiteral("clip_%1.mp4").arg(i, 3, 10, QLatin1Char('0'));
    const QList<QUuid> ids = add(names);
    SourceList* list = sidebar->list();
    // 400 clips but fewer than 30 widgets: rows are created for the visible part and a little
    // around it.
    EXPECT_LT(list->liveRows().size(), 30);
    EXPECT_EQ(list->liveRows().first()->rowItem()->item.id(), ids[0]);
    QSignalSpy covers(state.get(), &AppState::sourcesWillChange);
    // Rows are exchanged while the scroll position changes, so the last row exists and the first
    // is gone without settling in between.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    EXPECT_EQ(list->liveRows().last()->rowItem()->item.id(), ids.last());
    EXPECT_EQ(list->rowWidget(ids[0]), nullptr);
    // The wheel scrolls although no scroll bar shows.
    const int before = list->verticalScrollBar()->value();
    // An angle of 120 is one notch of an ordinary wheel, turned away from the user, so the list
    // moves up and the value falls.
    QWheelEvent wheel(QPointF(50, 50), list->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list->viewport(), &wheel);
    EXPECT_LT(list->verticalScrollBar()->value(), before);
    // Qt's own scroll bar only holds the position and the range here; it takes no part in what is
    // seen.
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
}

// Stepping through the clips with the keys keeps the current row whole in
// sight, down the list and back up; the list stays where the user left it
// otherwise.
TEST_F(SidebarTest, SteppingWithTheKeysKeepsTheCurrentRowInSight)
{
    QStringList names;
    for (int i = 0; i < 40; ++i)
        names << QStringLiteral("clip_%1.mp4").arg(i, 2, 10, QLatin1Char('0'));
    const QList<QUuid> ids = add(names);
    SourceList* list = sidebar->list();
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Row frames and the bar's value share the content's coordinates, with the value as the
    // viewport's top edge. The lower edge is top plus height because QRect::bottom() is one less
    // than that.
    const auto wholeInSight = [list, bar](qsizetype index) {
        const QRect frame = list->rowFrame(index);
        return frame.top() >= bar->value() && frame.top() + frame.height() <= bar->value() + list->viewport()->height();
    };
    // Starts at 1 because adding the clips has already made row 0 current.
    for (qsizetype index = 1; index < ids.size(); ++index) {
        state->moveSelection(1);
        settle();
        ASSERT_EQ(state->primaryID(), ids[index]);
        ASSERT_TRUE(wholeInSight(index)) << index;
    }
    // The last row can be whole in sight only if the list has gone all the way, so stepping must
    // end exactly at the maximum, and at 0 on the way back.
    EXPECT_EQ(bar->value(), bar->maximum());
    for (qsizetype index = ids.size() - 2; index >= 0; --index) {
        state->moveSelection(-1);
        settle();
        ASSERT_TRUE(wholeInSight(index)) << index;
    }
    EXPECT_EQ(bar->value(), 0);

    // A click or an import moves nothing.
    const int middle = bar->maximum() / 2;
    bar->setValue(middle);
    // The first row with a widget is the one that the upper edge can cut off, so a click that
    // pulled its row into sight would move the list here.
    click(list->liveRows().first()->rowItem()->item.id());
    // A current source exists already, so this import selects nothing and the list has no new row
    // to follow.
    add({QStringLiteral("late.mp4")});
    EXPECT_EQ(bar->value(), middle);
}

// The list's scroll probe: the model learns the content height and the
// offset, and the scroll log gets one line per report.
TEST_F(SidebarTest, TheScrollProbePublishesTheListGeometryAndLogsEachReport)
{
    const QString log = QDir(QString::fromStdString(testsupport::freshFolder("scroll-probe").string()))
                            .filePath("scroll.log");
    // Set before the clips are added, so that the reports caused by filling the list are logged as
    // well.
    qputenv("QUENBY_SCROLLLOG", QFile::encodeName(log));
    QStringList names;
    for (int i = 0; i < 40; ++i)
        names << QStringLiteral("clip_%1.mp4").arg(i, 2, 10, QLatin1Char('0'));
    add(names);
    SourceList* list = sidebar->list();
    // The list has to overflow, or the offset of 120 set below could not be reached.
    ASSERT_GT(list->contentHeight(), list->viewport()->height());
    EXPECT_EQ(state->listContentHeight(), list->contentHeight());
    list->verticalScrollBar()->setValue(120);
    // Read without settling: the offset reaches the model while the bar's value is being set.
    EXPECT_EQ(state->listOffset(), 120);
    // Logging stops here, so the last line in the file is the report about the scroll to 120.
    qunsetenv("QUENBY_SCROLLLOG");

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // A line is a time with three decimals, then offset, content height and viewport height. Only
    // the time is matched by pattern; the other three have to agree with the list exactly.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3} report off=120 content=%1 viewport=%2$")
                                       .arg(list->contentHeight())
                                       .arg(list->viewport()->height()))
                    .match(lines.last())
                    .hasMatch())
        << lines.last().toStdString();

    // Fewer rows than the list shows: no scroll range moves, the content
    // height still reaches the model.
    state->setSources(state->sources().mid(0, 1));
    settle();
    // Compares the model with the list again after going from 40 rows to one, a case in which the
    // height has to be reported without any scrolling.
    EXPECT_EQ(state->listContentHeight(), list->contentHeight());
    EXPECT_LT(list->contentHeight(), list->viewport()->height());
    EXPECT_EQ(state->listOffset(), 0);
}

// ---- Rubber band ----

TEST_F(SidebarTest, ABandFromRowThreeOverFourAndFiveSelectsThemAndMakesThreeCurrentOnce)
{
    const QList<QUuid> ids = addSix();
    // Makes row 1 current first, so that the press on row 3 is a real change.
    click(ids[0]);
    const QPoint start = inWindow(ids[2], QPoint(30, 10));
    QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, start);
    // The press also clicks row 3; the band then makes it current once more
    // and never again while it lasts.
    EXPECT_EQ(state->primaryID(), ids[2]);
    // The spy is attached after the press, so it leaves out the click's own change and counts just
    // the band's.
    QSignalSpy currents(state.get(), &AppState::primaryIDWillChange);
    QTest::mouseMove(handle(), start + QPoint(3, 3)); // about 4.24 points: a band
    EXPECT_TRUE(state->marquee().didDrag);
    QTest::mouseMove(handle(), inWindow(ids[4], QPoint(40, 10)));
    settle();
    EXPECT_EQ(state->selection(), set({ids[2], ids[3], ids[4]}));
    EXPECT_EQ(state->primaryID(), ids[2]);
    EXPECT_EQ(currents.count(), 1);
    EXPECT_FALSE(sidebar->list()->overlay()->visibleBand().isEmpty());
    // Back up to row 3 only.
    QTest::mouseMove(handle(), inWindow(ids[2], QPoint(40, 20)));
    // The selection follows the band in both directions: rows it no longer touches drop out again
    // while the button is still down.
    EXPECT_EQ(state->selection(), set({ids[2]}));
    QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, inWindow(ids[2], QPoint(40, 20)));
    EXPECT_EQ(state->selection(), set({ids[2]}));
    EXPECT_FALSE(state->marqueeAnchor.has_value());
    EXPECT_FALSE(state->marquee().bandRect().has_value());
    // Neither shrinking the band nor letting go has made any row current again.
    EXPECT_EQ(currents.count(), 1);
}

TEST_F(SidebarTest, ABandOverNoRowCommitsAnEmptySelectionAndASmallDragMakesNoBand)
{
    const QList<QUuid> ids = add({"a.mp4", "b.mp4"});
    click(ids[1]);
    const QRect listInWindow(sidebar->list()->mapTo(window.get(), QPoint(0, 0)), sidebar->list()->size());
    // Two short rows fill only the top of the list, so a point 60 above its bottom edge is inside
    // the list but on no row.
    const QPoint below(listInWindow.left() + 40, listInWindow.bottom() - 60);
    QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, below);
    // The distance has to be greater than 4. The band in the test before starts at (3, 3), whose
    // length is the square root of 18.
    QTest::mouseMove(handle(), below + QPoint(4, 0)); // exactly 4: no band yet
    EXPECT_FALSE(state->marquee().didDrag);
    EXPECT_FALSE(state->marquee().bandRect().has_value());
    QTest::mouseMove(handle(), below + QPoint(30, 20));
    EXPECT_EQ(state->selection(), set({ids[1]})); // nothing under the band: nothing reported
    QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, below + QPoint(30, 20));
    // An empty band is committed only at the release. It clears the selection but leaves the
    // current source as it was.
    EXPECT_TRUE(state->selection().isEmpty());
    EXPECT_EQ(state->primaryID(), ids[1]);

    // A press and release without moving commits nothing.
    click(ids[0]);
    QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, below);
    QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, below);
    // A press on the empty part that never became a band has nothing to commit, so the clicked row
    // stays selected.
    EXPECT_EQ(state->selection(), set({ids[0]}));
}

TEST_F(SidebarTest, APressArmsOnlyInsideTheListAwayFromItsEdgesAndScrollbarLane)
{
    add({"a.mp4"});
    const QRect list(sidebar->list()->mapTo(window.get(), QPoint(0, 0)), sidebar->list()->size());
    struct Case {
        QPoint at;
        bool arms;
    };
    // Each limit is tested on both sides: 10 points from the right edge is still scrollbar lane
    // and 13 is not; 1 point below the top is still edge and 3 is not.
    const Case cases[] = {
        {QPoint(list.x() + list.width() - 10, list.y() + 100), false},
        {QPoint(list.x() + list.width() - 13, list.y() + 100), true},
        {QPoint(list.x() + 40, list.y() + 1), false},
        {QPoint(list.x() + 40, list.y() + 3), true},
        {QPoint(list.x() + 40, list.y() - 20), false}, // the search field
    };
    for (const Case& c : cases) {
        QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, c.at);
        EXPECT_EQ(state->marquee().armed, c.arms) << c.at.x() - list.x() << "," << c.at.y() - list.y();
        // Every press is released again, so the next case doesn't start with the button still
        // down.
        QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, c.at);
    }
}

// What a tooltip shows: Qt renders a text it guesses to be rich as markup.
QString shownToolTip(const QString& tip)
{
    // The same guess that Qt makes for a tooltip: text that doesn't look like markup is shown
    // unchanged.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    // Non-breaking spaces, which markup may use to keep spaces from collapsing, are turned back so
    // the result can be compared with the plain name.
    return document.toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
}

// Outside names are shown as written, never as markup, with hidden controls
// made visible, in the row, its tooltip and its menu.
TEST_F(SidebarTest, HostileFileNamesShowAsWrittenInTheRowItsTooltipAndItsMenu)
{
    // (A file name holds no "/", so no closing tags.)
    const QString markup = QStringLiteral("<b><font size=7 color=red>x & <img src=a.png>.mp4");
    const QString newline = QStringLiteral("new\nline.mp4");
    // U+202E reverses the direction of the text after it, which makes the name read differently
    // from what it is. It is built from its number so that this source stays readable.
    const QString reversed = QString(QChar(0x202E)) + QStringLiteral("gnp.evil.mp4");
    const QList<QUuid> ids = add({markup, newline, reversed});
    struct Case {
        QUuid id;
        QString shown;
    };
    // Tags stay exactly as written, while the control characters are replaced with their code in ⟨
    // ⟩, so a reader can see that they are there.
    const Case cases[] = {
        {ids[0], markup},
        {ids[1], QStringLiteral("new⟨U+000A⟩line.mp4")},
        {ids[2], QStringLiteral("⟨U+202E⟩gnp.evil.mp4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        EXPECT_EQ(shownToolTip(rowInput(c.id)->toolTip()), c.shown);
        // A width of 2000 is enough to keep the name on one line. The id's position also finds the
        // source, because the list was empty before these three were added.
        EXPECT_EQ(SourceRow::nameLines(state->sources()[ids.indexOf(c.id)].fileName(), 2000), QStringList{c.shown});
        click(c.id, Qt::NoModifier, Qt::RightButton);
        auto* menu = qobject_cast<QMenu*>(RowMouseView::lastMenu());
        ASSERT_NE(menu, nullptr);
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        // "&&" is how a menu shows one "&".
        EXPECT_TRUE(texts.contains(QStringLiteral("移除「") + QString(c.shown).replace("&", "&&") + QStringLiteral("」")))
            << texts.join('|').toStdString();
        menu->close();
    }
}

// A press and drag inside a row's menu belongs to the menu: no band is drawn
// on the rows beneath it, and "移除选中的 N 条" removes the N rows it names.
TEST_F(SidebarTest, ADragInsideARowMenuDrawsNoBandAndTheMenuRemovesWhatItNames)
{
    const QList<QUuid> ids = addSix();
    click(ids[0]);
    click(ids[1], Qt::ShiftModifier);
    ASSERT_EQ(state->selection(), set({ids[0], ids[1]}));
    click(ids[1], Qt::NoModifier, Qt::RightButton);
    auto* menu = qobject_cast<QMenu*>(RowMouseView::lastMenu());
    ASSERT_NE(menu, nullptr);
    // The menu needs a native window on the screen before events can be sent to it below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The menu is moved over rows four to six so that a band there would hit them.
    menu->move(window->mapToGlobal(inWindow(ids[3], QPoint(20, 5))));
    QWindow* popup = menu->windowHandle();
    // Sent to the menu's own window, as a desktop would deliver it. A filter that watches the
    // whole application still sees this press and must not take it for one on the list.
    QTest::mousePress(popup, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    QTest::mouseMove(popup, QPoint(40, menu->height() - 5));
    settle();
    EXPECT_FALSE(state->marquee().armed);
    EXPECT_FALSE(state->marquee().bandRect().has_value());
    EXPECT_EQ(state->selection(), set({ids[0], ids[1]}));
    // (Released over the list, not on an item that would show files.)
    menu->close();
    settle();
    // The late release arrives over the list, but no band was armed, so there is nothing to commit
    // and the selection stays.
    QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, inWindow(ids[5], QPoint(40, 5)));
    settle();
    EXPECT_EQ(state->selection(), set({ids[0], ids[1]}));

    // Even if the selection changed while the menu stood open, its item acts
    // on the rows it names.
    click(ids[1], Qt::NoModifier, Qt::RightButton);
    menu = qobject_cast<QMenu*>(RowMouseView::lastMenu());
    ASSERT_NE(menu, nullptr);
    // Found by its title and not by position, since the point is that the action does what its
    // title says.
    QAction* removeNamed = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("移除选中的 2 条"))
            removeNamed = action;
    ASSERT_NE(removeNamed, nullptr);
    // Three other rows are selected while the menu is open. The menu item still names two rows,
    // and those are the first two.
    state->setSelection({ids[3], ids[4], ids[5]});
    removeNamed->trigger();
    settle();
    QList<QUuid> left;
    for (const SourceItem& item : state->sources())
        left.append(item.id());
    // Rows 1 and 2 are gone and the three selected ones are still there, so the menu keeps the ids
    // it was opened with and doesn't ask for the selection again.
    EXPECT_EQ(left, (QList<QUuid>{ids[2], ids[3], ids[4], ids[5]}));
    menu->close();
}

// The field would take a file drag that also carries text as typed text;
// the window's drop target beneath it imports instead.
TEST_F(SidebarTest, TheSearchFieldLeavesDropsToTheWindow)
{
    // The inner line edit is the one to check, because a QLineEdit accepts drops unless it is told
    // not to.
    QLineEdit* field = sidebar->findChild<SearchField*>()->lineEdit();
    // Qt routes a drag only to widgets that accept drops, the nearest one up
    // the chain: the window.
    EXPECT_FALSE(field->acceptDrops());
}

TEST_F(SidebarTest, TheStatusDotsShowExportingDoneAndFailedInTheirColours)
{
    state->setSidebarWidth(300);
    const QList<QUuid> ids = add({"exporting.mp4", "done.mp4", "failed.mp4"});
    state->updateSources([](QList<SourceItem>& list) {
        list[0].status = SourceItem::Status::exporting;
        list[1].status = SourceItem::Status::done;
        list[2].status = SourceItem::Status::failed;
    });
    settle();
    // Only the sidebar is rendered, so the picture's coordinates are the sidebar's own and the
    // dots are mapped to it below. RGB32 removes the alpha before colours are compared.
    const QImage picture = sidebar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // For a person to look at: SIDEBAR_SNAPSHOT=/path/file.png.
    if (const QString out = qEnvironmentVariable("SIDEBAR_SNAPSHOT"); !out.isEmpty())
        picture.save(out);
    const QColor expected[] = {T::gold(), T::teal(), T::danger()};
    const QStringList texts = {L("导出中"), L("已导出 · 无损"), L("校验失败")};
    // The clips, the expected colours and the texts are in the same order, so one index joins a
    // row to its state.
    for (int i = 0; i < 3; ++i) {
        SourceRow* row = sidebar->list()->rowWidget(ids[i]);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(sourceRowStatusText(row->rowItem()->item), texts[i]);
        const QPoint dot = row->mapTo(sidebar, row->statusDotCentre().toPoint());
        const QColor actual = picture.pixelColor(dot);
        // Each channel may be off by up to 40: the check tells which of the colours the dot has,
        // not its exact shade.
        EXPECT_NEAR(actual.red(), expected[i].red(), 40) << i;
        EXPECT_NEAR(actual.green(), expected[i].green(), 40) << i;
        EXPECT_NEAR(actual.blue(), expected[i].blue(), 40) << i;
    }
}

} // namespace
