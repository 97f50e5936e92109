/*
 * Checks how the main window divides 1120 × 700 points among its regions, and how they answer the
 * model. A test changes the model or sends mouse events, then reads back geometry, pixels,
 * preferences or the alert, mostly against literal numbers worked out from the window's size. The
 * widths live in the model: a drag writes them there and the view lays itself out from them.
 * Waiting is done by hand: the scheduler is advanced for the delayed save, and the fade is set to
 * a chosen time. The theme and preference stores are shared by the whole process, so a test that
 * switches the theme puts it back.
 */
#include "ui/mainwindow/MainWindowView.h"

#include "model/AppState.h"
#include "system/Scheduler.h"
#include "services/UpdateChecker.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"
#include "ui/mainwindow/CenterStageSlot.h"
#include "ui/mainwindow/ExportProblemAlert.h"
#include "support/WidgetPicture.h"
#include "ui/controls/Hairline.h"
#include "ui/controls/Panel.h"
#include "ui/mainwindow/InspectorSlot.h"
#include "ui/mainwindow/PanelEdges.h"
#include "ui/controls/RegionSlot.h"
#include "ui/mainwindow/SidebarResizer.h"
#include "ui/controls/ListScroller.h"
#include "ui/mainwindow/Sidebar.h"
#include "ui/mainwindow/SourceList.h"
#include "ui/mainwindow/TopBar.h"

#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testsupport::over;

// The tolerance takes up the rounding that comes from blending a translucent colour and converting
// the picture; an exact comparison could fail by a step or two.
bool close(const QColor& actual, const QColor& expected, int tolerance = 2)
{
    return testsupport::colourNear(actual, expected, tolerance);
}

// A widget that asks for a height of its own.
class Tall : public QWidget {
public:
    explicit Tall(int height) : height_(height) {}
    // Only the height is meant to count. The width of 100 is unlike the 510 that the player bar
    // must end up with, so a slot that used the hint's width would be noticed.
    QSize sizeHint() const override { return {100, height_}; }

private:
    int height_;
};

// The regions in a shown 1120 × 700 window over a model with the default
// preferences and a hand-driven clock.
class MainWindowViewTest : public ::testing::Test {
protected:
    // Builds the model and the update checker before the view, which is handed references to both.
    // The window owns the view as its parent. If the window is never exposed, the fatal assertion
    // keeps the test body from running.
    void SetUp() override
    {
        state = std::make_unique<AppState>(scheduler);
        UpdateChecker::Setup setup;
        setup.scheduler = &scheduler;
        // An empty environment in place of the process's own, so variables set on the machine that
        // runs the tests don't reach the checker.
        setup.environment = QProcessEnvironment();
        updates = std::make_unique<UpdateChecker>(setup);
        window = std::make_unique<QWidget>();
        window->resize(1120, 700);
        view = new MainWindowView(*state, *updates, window.get());
        view->setGeometry(0, 0, 1120, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The window goes first and takes the view with it, while the model and the update checker
    // that the view refers to still exist. The checker follows with the fixture's members, before
    // the scheduler it points to, because members are destroyed in reverse order of declaration.
    void TearDown() override
    {
        window.reset();
        state.reset();
    }

    // Mouse events in the resizer's own coordinates.
    void drag(SidebarResizer* resizer, double dx)
    {
        // The middle of the 16-point strip, well away from the row's ends.
        const QPointF start(8, 100);
        auto send = [resizer](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            // The window and global positions are worked out at each send, not once per drag,
            // because the strip moves with the panel's edge as soon as a move changes the width.
            QMouseEvent event(type, at, resizer->mapTo(resizer->window(), at), resizer->mapToGlobal(at), button,
                              buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(resizer, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // Qt reports a move with no button of its own and the held ones in the button set. The
        // release is the other way round: it names the left button and leaves the set empty.
        send(QEvent::MouseMove, start + QPointF(dx, 0), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + QPointF(dx, 0), Qt::LeftButton, Qt::NoButton);
    }

    // RGB32 has no alpha, so colours are compared as they appear when composited. The tests use
    // points as pixel coordinates, which holds at a device pixel ratio of 1.
    QImage picture() const { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    ManualScheduler scheduler;
    std::unique_ptr<AppState> state;
    std::unique_ptr<UpdateChecker> updates;
    std::unique_ptr<QWidget> window;
    // Owned by the window through Qt's parent link; it must not be used once the window has been
    // reset.
    MainWindowView* view = nullptr;
};

TEST_F(MainWindowViewTest, At1120By700TheRegionsHaveTheirSizes)
{
    // From the top down: 82 for the bar, 1 for the hairline, 373 for the middle row, 231 for the
    // timeline and a 13-point margin make 700. The timeline keeps the same margin at its sides:
    // 1120 - 26 = 1094.
    EXPECT_EQ(view->topBar()->geometry(), QRect(0, 0, 1120, 82));
    EXPECT_EQ(view->topHairline()->geometry(), QRect(0, 82, 1120, 1));
    EXPECT_EQ(view->topHairline()->strength(), Hairline::Strength::strong);
    EXPECT_EQ(view->middleRow()->geometry(), QRect(0, 83, 1120, 373));
    EXPECT_EQ(view->timelineSlot()->geometry(), QRect(13, 456, 1094, 231));
    // The three slots are placed relative to the middle row, so they start at y 0. Their widths
    // fill it without a gap: 240 + 624 + 256 = 1120.
    EXPECT_EQ(view->sidebarSlot()->geometry(), QRect(0, 0, 240, 373));
    EXPECT_EQ(view->centreSlot()->geometry(), QRect(240, 0, 624, 373));
    EXPECT_EQ(view->inspectorSlot()->geometry(), QRect(864, 0, 256, 373));
    // This hairline lies over the row's last line, y 372 of 373, and adds nothing to the height;
    // the timeline follows directly at 83 + 373 = 456.
    EXPECT_EQ(view->middleBottomHairline()->geometry(), QRect(0, 372, 1120, 1));
    // The strips straddle the edges: 8 points on either side.
    EXPECT_EQ(view->sidebarResizer()->geometry(), QRect(232, 0, 16, 373));
    EXPECT_EQ(view->inspectorResizer()->geometry(), QRect(856, 0, 16, 373));
    EXPECT_EQ(view->sidebarResizer()->panelWidth, 240);
    EXPECT_EQ(view->inspectorResizer()->maxW, 460);
}

TEST_F(MainWindowViewTest, TheRegionsFollowTheModelsWidthsAndPaneHeight)
{
    state->setSidebarWidth(300);
    state->setInspectorWidth(200);
    state->setTimelinePaneH(300);
    // The timeline's height is taken from the bottom and the row gets the rest: 700 - 13 - 300 =
    // 387 is the timeline's top, and 387 - 83 = 304 is left for the row.
    EXPECT_EQ(view->middleRow()->geometry(), QRect(0, 83, 1120, 304));
    EXPECT_EQ(view->sidebarSlot()->width(), 300);
    // The centre has no width of its own in the model. It takes what the side columns leave: 1120
    // - 300 - 200 = 620.
    EXPECT_EQ(view->centreSlot()->geometry(), QRect(300, 0, 620, 304));
    EXPECT_EQ(view->inspectorSlot()->geometry(), QRect(920, 0, 200, 304));
    EXPECT_EQ(view->timelineSlot()->geometry(), QRect(13, 387, 1094, 300));
    // The strip has to learn widths set from elsewhere, since a drag adds its movement to the
    // width the strip holds at the press.
    EXPECT_EQ(view->inspectorResizer()->panelWidth, 200);
}

TEST_F(MainWindowViewTest, DraggedWidthsReachTheModelAtOnceAndThePreferencesOnceAfterTheLastDrag)
{
    PrefsStore& store = PrefsStore::shared();
    // Counts announcements by the store, not changes of the model, so it separates the immediate
    // width change from the delayed save.
    QSignalSpy saves(&store, &PrefsStore::prefsWillChange);
    drag(view->sidebarResizer(), 100);
    EXPECT_EQ(state->sidebarWidth(), 340);
    EXPECT_EQ(view->sidebarSlot()->width(), 340);
    scheduler.advance(0.1);
    drag(view->sidebarResizer(), 20);
    scheduler.advance(0.1);
    drag(view->sidebarResizer(), -50);
    EXPECT_EQ(state->sidebarWidth(), 310);
    // This is 0.59 s after the first drag but only 0.39 s after the last one. Nothing is saved
    // yet, which shows that each drag starts the wait anew.
    scheduler.advance(0.39);
    EXPECT_EQ(saves.count(), 0);
    // 0.41 s after the last drag the three drags end in one save, holding the final width: 240 +
    // 100 + 20 - 50 = 310.
    scheduler.advance(0.02);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(store.prefs().sidebarWidth, 310);

    // The inspector grows to the left, so a negative movement widens it: 256 + 300 = 556, held at
    // the limit of 460. Its right edge stays at 1120.
    drag(view->inspectorResizer(), -300);
    EXPECT_EQ(state->inspectorWidth(), 460);
    EXPECT_EQ(view->inspectorSlot()->geometry(), QRect(1120 - 460, 0, 460, 373));
    scheduler.advance(0.4);
    EXPECT_EQ(store.prefs().inspectorWidth, 460);
}

TEST_F(MainWindowViewTest, AHoveredEdgeLightsItsLineGold)
{
    const int rowTop = 83;
    // Column 239 is the last one of the 240-point sidebar, where its line is drawn. 40 points
    // below the row's top is clear of the grip, which covers 26 points around the row's middle.
    // The colour is taken before the hover and serves as the reference afterwards.
    const QColor plain = picture().pixelColor(239, rowTop + 40);
    EXPECT_TRUE(close(plain, over(T::line(), T::panel()))) << plain.name().toStdString();

    state->setHoveringSidebarEdge(true);
    EXPECT_TRUE(view->panelEdges()->sidebarHovered());
    QColor hot = T::gold();
    hot.setAlphaF(0.55f);
    EXPECT_TRUE(close(picture().pixelColor(239, rowTop + 40), over(hot, T::panel())));
    // The grip, 3 × 26, in the middle of the row.
    QColor grip = T::gold();
    grip.setAlphaF(0.8f);
    // Column 240 is the first of the centre, so the grip is blended over the page background here
    // and not over the panel.
    EXPECT_TRUE(close(picture().pixelColor(240, rowTop + 373 / 2), over(grip, T::pageBg()), 6));

    state->setHoveringSidebarEdge(false);
    EXPECT_TRUE(close(picture().pixelColor(239, rowTop + 40), plain));
    // The inspector's line is its first point column.
    EXPECT_TRUE(close(picture().pixelColor(864, rowTop + 40), over(T::line(), T::panel())));
}

TEST_F(MainWindowViewTest, TheTopBarBandAndTheStrongHairlinesHaveEachThemesColours)
{
    // The store is shared with the tests that run later. The checks in the loop are non-fatal, so
    // a wrong colour doesn't keep the last line from restoring the theme.
    const ThemeID before = ThemeStore::shared().id();
    for (ThemeID theme : ThemeID::allCases) {
        ThemeStore::shared().setId(theme);
        // A view of its own for each theme, built after the switch. It is never shown: grab lays
        // it out and renders it at the size set here.
        MainWindowView themed(*state, *updates);
        themed.resize(1120, 700);
        const QImage image = themed.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const std::string name = theme.rawValue().toStdString();
        EXPECT_TRUE(close(image.pixelColor(600, 20), T::bg())) << name;
        // y 81 is the last line of the 82-point bar and y 82 is the hairline, so the two checks
        // together pin the border to the point.
        EXPECT_TRUE(close(image.pixelColor(700, 81), T::bg())) << name;
        const QColor hairline = over(T::line2(), T::pageBg());
        EXPECT_TRUE(close(image.pixelColor(600, 82), hairline)) << name << " " << image.pixelColor(600, 82).name().toStdString();
        // The middle row's bottom hairline in window coordinates: 83 + 372 = 455. The page
        // background is read at y 90, 7 points into the row and so still inside the 13-point
        // margin above the stage's panel.
        EXPECT_TRUE(close(image.pixelColor(600, 83 + 372), hairline)) << name;
        EXPECT_TRUE(close(image.pixelColor(600, 90), T::pageBg())) << name;
    }
    ThemeStore::shared().setId(before);
}

TEST_F(MainWindowViewTest, ViewsPutInTheSlotsTakeTheSlotsSizes)
{
    // A QPointer turns null when its widget is deleted, which shows that the slot disposes of the
    // view it replaces.
    QPointer<QWidget> placeholder = view->sidebarSlot()->view();
    auto* list = new QWidget;
    view->setSidebarView(list);
    EXPECT_EQ(list->parentWidget(), view->sidebarSlot());
    EXPECT_EQ(list->geometry(), QRect(0, 0, 240, 373));
    // The replaced view is deleted through a deferred event, so the event is delivered by hand
    // before looking at the pointer.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(placeholder.isNull());
    state->setSidebarWidth(300);
    EXPECT_EQ(list->size(), QSize(300, 373));

    // The sidebar is 300 wide by now, which leaves 1120 - 300 - 256 = 564 for the centre column in
    // the checks below.
    auto* bar = new Tall(60);
    view->setPlayerBarView(bar);
    CenterStageSlot* stage = view->centreStage();
    ASSERT_NE(stage, nullptr);
    // The panel is 13 points inside the 564-point column.
    EXPECT_EQ(stage->panel()->geometry(), QRect(13, 13, 564 - 26, 373 - 26));
    // In the 538 × 347 panel the bar keeps its own height of 60, sits 10 points above the bottom
    // at y 277, and is inset 14 points on each side, which makes it 510 wide.
    EXPECT_EQ(bar->mapTo(stage->panel(), QPoint(0, 0)), QPoint(14, 373 - 26 - 10 - 60));
    EXPECT_EQ(bar->width(), 564 - 26 - 28);

    auto* footer = new Tall(70);
    view->setStatusFooterView(footer);
    // The footer gets the 70 points it asks for at the slot's bottom, and the body above it
    // shrinks to the remaining 303.
    EXPECT_EQ(footer->mapTo(view->inspectorSlot(), QPoint(0, 0)), QPoint(0, 373 - 70));
    EXPECT_EQ(view->inspectorColumn()->bodySlot()->height(), 373 - 70);

    auto* timeline = new QWidget;
    view->setTimelineView(timeline);
    EXPECT_EQ(timeline->size(), QSize(1094, 231));

    // A whole centre replaces the default stage.
    view->setCentreView(new QWidget);
    EXPECT_EQ(view->centreStage(), nullptr);
}

// The source list's scrollbar lies clear of the sidebar's resizer strip: a
// user who grabs its thumb scrolls the list and leaves the column's width.
TEST_F(MainWindowViewTest, TheSourceListsThumbCanBeGrabbedBesideTheSidebarsEdge)
{
    // Both makers return nothing, so the made-up paths below are never opened to produce pictures
    // or waveforms.
    state->visualsMakers.frameImages = [](const QString&, int, double) { return QList<QImage>(); };
    state->visualsMakers.waveformPeaks = [](const QString&, int) { return QList<double>(); };
    QList<SourceItem> items;
    // 80 rows are far more than 373 points can show, so the list has something to scroll and its
    // scrollbar appears.
    for (int i = 0; i < 80; ++i) {
        MediaInfo info;
        info.duration = 10;
        info.video.mediaType = "vide";
        info.video.width = 1920;
        info.video.height = 1080;
        items.append(SourceItem(QStringLiteral("/clips/clip_%1.mp4").arg(i, 2, 10, QLatin1Char('0')), info));
    }
    state->setSources(items);
    auto* sidebar = new Sidebar(*state);
    view->setSidebarView(sidebar);
    QCoreApplication::processEvents();
    auto* scroller = sidebar->list()->findChild<ListScroller*>();
    ASSERT_NE(scroller, nullptr);
    ASSERT_TRUE(scroller->isVisible());
    const double width = state->sidebarWidth();
    const ListScrollGeometry g = scroller->geometry();
    // The middle of the thumb, carried over into window coordinates because the events below are
    // sent to the window.
    const QPoint thumb = scroller->mapTo(window.get(), QPoint(scroller->width() / 2, int(g.thumbTop() + g.thumb / 2)));
    // Sent to the native window and not to the scroller, so that Qt itself finds the widget under
    // the point. If the resizer's strip covered the thumb, it would take this press and the width
    // would change.
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, thumb);
    QTest::mouseMove(window->windowHandle(), thumb + QPoint(0, 40));
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, thumb + QPoint(0, 40));
    EXPECT_GT(sidebar->list()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(state->sidebarWidth(), width);
    // The same gesture must not start a selection band over the rows either.
    EXPECT_FALSE(state->marquee().bandRect().has_value());
}

TEST_F(MainWindowViewTest, TheDropOverlayShowsExactlyWhileFilesAreOverTheWindow)
{
    EXPECT_FALSE(view->dropOverlaySlot()->isVisible());
    state->setIsDropTargeted(true);
    EXPECT_TRUE(view->dropOverlaySlot()->isVisible());
    EXPECT_EQ(view->dropOverlaySlot()->geometry(), QRect(0, 0, 1120, 700));
    // The overlay covers the whole window while it shows, so it has to let mouse events through to
    // what lies beneath.
    EXPECT_TRUE(view->dropOverlaySlot()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // It fades in over 0.16 s, easing out: more than half there at half the time.
    QPropertyAnimation* fade = view->dropOverlayFade();
    EXPECT_EQ(fade->duration(), 160);
    // Below 0.2 and not exactly 0, as the animation has already been started.
    EXPECT_LT(view->dropOverlayOpacity(), 0.2);
    // Setting the time by hand puts the fade at a known point without waiting. At 80 of 160 ms a
    // linear fade would give 0.5; easing out is further along.
    fade->setCurrentTime(80);
    EXPECT_GT(view->dropOverlayOpacity(), 0.55);
    EXPECT_LT(view->dropOverlayOpacity(), 1.0);
    fade->setCurrentTime(160);
    EXPECT_EQ(view->dropOverlayOpacity(), 1.0);

    // And out again; it stays until it has faded away.
    state->setIsDropTargeted(false);
    EXPECT_TRUE(view->dropOverlaySlot()->isVisible());
    // The fade-out eases out as well: at half its time less than 0.45 is left, yet the slot must
    // stay visible until the end.
    fade->setCurrentTime(80);
    EXPECT_LT(view->dropOverlayOpacity(), 0.45);
    EXPECT_TRUE(view->dropOverlaySlot()->isVisible());
    fade->setCurrentTime(160);
    EXPECT_FALSE(view->dropOverlaySlot()->isVisible());

    // A drag that returns halfway through the fade-out turns it around.
    state->setIsDropTargeted(true);
    fade->setCurrentTime(160);
    state->setIsDropTargeted(false);
    // A quarter of the way through the fade-out, the overlay is partly faded. Turning around has
    // to start from that opacity; starting again from 0 or 1 would show as a jump.
    fade->setCurrentTime(40);
    const double halfway = view->dropOverlayOpacity();
    state->setIsDropTargeted(true);
    EXPECT_NEAR(view->dropOverlayOpacity(), halfway, 1e-9);
    fade->setCurrentTime(160);
    EXPECT_EQ(view->dropOverlayOpacity(), 1.0);
    EXPECT_TRUE(view->dropOverlaySlot()->isVisible());
}

// How an alert can be sent away.
enum class Dismissal { button, escape, close };

TEST_F(MainWindowViewTest, TheExportProblemAlertClearsTheProblemHoweverItIsDismissed)
{
    for (Dismissal route : {Dismissal::button, Dismissal::escape, Dismissal::close}) {
        // The folder name contains tags on purpose: read as markup, they would vanish from the
        // message.
        const QString problem = QStringLiteral("导出文件夹不存在：/media/<b>gone</b>");
        state->setExportProblem(problem);
        QPointer<QMessageBox> box = view->exportProblemAlert()->box();
        ASSERT_FALSE(box.isNull());
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->text(), L(QStringLiteral("无法导出")));
        EXPECT_EQ(box->informativeText(), problem);
        // The message names folders from outside: never read as markup.
        const auto* message = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
        const QList<QAbstractButton*> buttons = box->buttons();
        // With a single button QMessageBox also uses it for Escape and for closing the window, so
        // all three routes end in the same place.
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons.first()->text(), L(QStringLiteral("知道了")));

        switch (route) {
        case Dismissal::button:
            buttons.first()->click();
            break;
        case Dismissal::escape:
            QTest::keyClick(box.data(), Qt::Key_Escape);
            break;
        case Dismissal::close:
            box->close();
            break;
        }
        // An empty problem in the model also prepares the next pass, which sets the same text
        // again and expects a new box.
        EXPECT_EQ(state->exportProblem(), std::nullopt) << int(route);
        // The box is deleted through a deferred event; without delivering it here the pointer
        // would not be null yet.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(box.isNull()) << int(route);
        EXPECT_EQ(view->exportProblemAlert()->box(), nullptr);
    }
}

TEST_F(MainWindowViewTest, AProblemClearedByTheModelTakesTheAlertAway)
{
    state->setExportProblem(QStringLiteral("磁盘空间不足"));
    QPointer<QMessageBox> box = view->exportProblemAlert()->box();
    ASSERT_FALSE(box.isNull());
    // A second problem while the alert is open changes the text of the same box instead of
    // stacking another on top.
    state->setExportProblem(QStringLiteral("导出文件夹不可写"));
    EXPECT_EQ(view->exportProblemAlert()->box(), box.data());
    EXPECT_EQ(box->informativeText(), QStringLiteral("导出文件夹不可写"));
    state->setExportProblem(std::nullopt);
    // The box has been dismissed but still exists, so it can be asked; the view has already let go
    // of it.
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(view->exportProblemAlert()->box(), nullptr);
}

} // namespace
