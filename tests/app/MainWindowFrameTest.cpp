/*
 * Checks the main window's frame: region sizes, icon, file drops, saving of a dragged sidebar
 * width, and the rebuilding of the regions on a theme change. Input is made as Qt events sent
 * straight to the widgets, and results are read from the widgets, the app state, the stores and
 * the calls recorded by the model. ThemeStore and PrefsStore are shared instances, so the tests
 * that switch the theme put the old one back. Time is driven by hand where possible; two tests run
 * the real event loop, because what they check depends on it turning or ending.
 */
#include "ShellWindowSupport.h"

#include "model/AppState.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"
#include "ui/controls/AppIcon.h"
#include "ui/mainwindow/MainWindowView.h"
#include "ui/controls/RegionSlot.h"
#include "ui/mainwindow/SidebarResizer.h"
#include "ui/mainwindow/TopBar.h"

#include <QMimeData>
#include <QPropertyAnimation>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace {

using MainWindowFrameTest = ShellWindowTest;

// What a drag over the content finds: accepted or not, and the overlay.
struct DragOutcome {
    bool accepted;
    bool overlay;
};

TEST_F(MainWindowFrameTest, At1120By700WithDefaultPreferencesTheRegionsHaveTheirSizes)
{
    MainWindowView* view = app->contentView()->mainWindowView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(app->contentView()->size(), QSize(1120, 700));
    EXPECT_EQ(view->geometry(), QRect(0, 0, 1120, 700));
    EXPECT_EQ(view->topBar()->height(), 82);
    EXPECT_EQ(view->middleRow()->height(), 373);
    // The timeline keeps 13 pixels free at the left, right and bottom: 13 + 1094 + 13 = 1120 and
    // 456 + 231 + 13 = 700. Bar and middle row add up to 82 + 373 = 455, so a change to either
    // height shifts this rectangle too.
    EXPECT_EQ(view->timelineSlot()->geometry(), QRect(13, 456, 1094, 231));
    EXPECT_EQ(view->sidebarSlot()->width(), 240);
    EXPECT_EQ(view->inspectorSlot()->width(), 256);
}

TEST_F(MainWindowFrameTest, TheWindowCarriesTheApplicationsIcon)
{
    EXPECT_FALSE(sharedAppIcon().isNull());
    EXPECT_FALSE(window()->windowIcon().isNull());
    MainWindowView* view = app->contentView()->mainWindowView();
    ASSERT_NE(view->topBar()->iconLabel(), nullptr);
}

TEST_F(MainWindowFrameTest, OnlyLocalFilesAreTakenFromADragAndOnlyTheyRaiseTheOverlay)
{
    MainWindowView* view = app->contentView()->mainWindowView();
    auto dragOver = [&](const QMimeData& data) {
        QDragEnterEvent enter(QPoint(500, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Cleared before sending, so that a true result can only come from a handler that accepted
        // the drag.
        enter.setAccepted(false);
        QCoreApplication::sendEvent(app->contentView(), &enter);
        return DragOutcome{enter.isAccepted(), view->dropOverlaySlot()->isVisible()};
    };

    QMimeData text;
    // Text that looks like a path is still text: without URLs in the data it is no file.
    text.setText(QStringLiteral("/clips/a.mp4"));
    DragOutcome outcome = dragOver(text);
    EXPECT_FALSE(outcome.accepted);
    EXPECT_FALSE(outcome.overlay);

    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("http://example.com/a.mp4"))});
    outcome = dragOver(web);
    EXPECT_FALSE(outcome.accepted);
    EXPECT_FALSE(outcome.overlay);
    // Sent although the drag was refused, because the drop handler has to filter by itself and
    // hand nothing to the model.
    QDropEvent webDrop(QPointF(500, 300), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(app->contentView(), &webDrop);
    EXPECT_TRUE(model.take().isEmpty());

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QStringLiteral("/clips/a.mp4"))});
    outcome = dragOver(file);
    EXPECT_TRUE(outcome.accepted);
    EXPECT_TRUE(outcome.overlay);
    QDropEvent drop(QPointF(500, 300), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(app->contentView(), &drop);
    EXPECT_EQ(model.take(), QStringList{"handleDrop(/clips/a.mp4)"});
    // The state changes at once with the drop, while the overlay stays visible until its fade has
    // ended.
    EXPECT_FALSE(app->state().isDropTargeted());
    // The overlay fades out over 0.16 s (driven to its end here).
    view->dropOverlayFade()->setCurrentTime(MainWindowView::dropFadeMilliseconds);
    EXPECT_FALSE(view->dropOverlaySlot()->isVisible());

    // A drag that leaves takes the overlay with it.
    dragOver(file);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(app->contentView(), &leave);
    EXPECT_FALSE(app->state().isDropTargeted());
    view->dropOverlayFade()->setCurrentTime(MainWindowView::dropFadeMilliseconds);
    EXPECT_FALSE(view->dropOverlaySlot()->isVisible());
}

TEST_F(MainWindowFrameTest, AWidthDraggedJustBeforeQuittingIsSaved)
{
    SidebarResizer* resizer = app->contentView()->mainWindowView()->sidebarResizer();
    const double before = PrefsStore::shared().prefs().sidebarWidth;
    const QPointF start(8, 100);
    // Builds a mouse event with the local, window and global positions that belong together.
    // `button` is the one that changed and `buttons` those still held: a move has no changed
    // button but the left one held, a release the reverse.
    auto send = [resizer](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, resizer->mapTo(resizer->window(), at), resizer->mapToGlobal(at), button, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(resizer, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPointF(70, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPointF(70, 0), Qt::LeftButton, Qt::NoButton);
    // The app state follows the drag directly; writing to the preferences comes later.
    EXPECT_EQ(app->state().sidebarWidth(), before + 70);
    // After 0.2 seconds on the test's scheduler the save is still pending, so the stored width
    // must be the old one. Otherwise the check after quitting would prove nothing.
    scheduler.advance(0.2);
    EXPECT_EQ(PrefsStore::shared().prefs().sidebarWidth, before);

    // Queued for when the loop runs, since quit has no effect before exec has started. The loop
    // therefore ends almost at once, and the pending width has to be written on the way out.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_EQ(PrefsStore::shared().prefs().sidebarWidth, before + 70);
}

TEST_F(MainWindowFrameTest, AThemeChangeRebuildsTheRegionsAndPutsTheViewsBackInTheirSlots)
{
    int builds = 0;
    // The builder runs as soon as it is set and again for each new MainWindowView, making a fresh
    // timeline widget each time. It refers to the local count, so rebuilds must come before this
    // body ends, as the one from restoring the theme does.
    app->contentView()->setRegionBuilder([&builds](MainWindowView& view) {
        ++builds;
        view.setTimelineView(new QWidget);
    });
    EXPECT_EQ(builds, 1);
    QPointer<MainWindowView> first = app->contentView()->mainWindowView();
    const ThemeID before = ThemeStore::shared().id();
    // Picks a theme that differs from the current one, whichever that is; setting the same one
    // again might change nothing.
    ThemeStore::shared().setId(before == ThemeID::graphite ? ThemeID::warm : ThemeID::graphite);
    MainWindowView* second = app->contentView()->mainWindowView();
    EXPECT_NE(second, first.data());
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(second->geometry(), QRect(0, 0, 1120, 700));
    EXPECT_EQ(second->timelineSlot()->view()->size(), QSize(1094, 231));
    // The replaced view goes with the posted events, not within setId, so they are delivered
    // before the QPointer is expected to be null.
    QApplication::sendPostedEvents();
    EXPECT_TRUE(first.isNull());
    ThemeStore::shared().setId(before);
}

// Calls its function while it handles an event.
class DuringAnEvent : public QObject {
public:
    explicit DuringAnEvent(std::function<void()> call) : call_(std::move(call)) {}
    // Runs the call inside sendEvent, so whatever it posts is posted from within event handling,
    // and reports the event as handled.
    bool event(QEvent*) override
    {
        call_();
        return true;
    }

private:
    std::function<void()> call_;
};

// At launch the saved theme arrives while the window is first shown, inside
// the handling of an event and before the event loop runs. The regions it
// replaces are gone once the loop has turned, not kept until the end.
TEST_F(MainWindowFrameTest, RegionsReplacedBeforeTheEventLoopRunsAreGoneOnceItTurns)
{
    QPointer<MainWindowView> first = app->contentView()->mainWindowView();
    const ThemeID before = ThemeStore::shared().id();
    DuringAnEvent showing([before] { ThemeStore::shared().setId(before == ThemeID::graphite ? ThemeID::warm
                                                                                          : ThemeID::graphite); });
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&showing, &event);
    // The replaced view must outlive the event that replaced it, and be hidden meanwhile so that
    // it does not show beside its successor.
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isHidden());

    // Read while the loop runs: its end deletes whatever is left anyway.
    bool goneWhileRunning = false;
    qsizetype views = 0;
    // Gives the running loop 100 ms to delete the old view, then records the outcome and ends the
    // loop. The results go into locals because they are checked after exec returns.
    QTimer::singleShot(100, QCoreApplication::instance(), [&] {
        goneWhileRunning = first.isNull();
        // Counts direct children, so a replaced view still attached to the content would make this
        // 2.
        views = app->contentView()->findChildren<MainWindowView*>(Qt::FindDirectChildrenOnly).size();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_TRUE(goneWhileRunning);
    EXPECT_EQ(views, 1);
    ThemeStore::shared().setId(before);
    // Lets the view replaced by restoring the theme go before the fixture is torn down.
    QApplication::sendPostedEvents();
}

} // namespace
