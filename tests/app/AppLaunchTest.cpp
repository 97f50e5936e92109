/*
 * Drives the shell window through launch, resizing, theme changes, the settings window, file drops
 * and quitting. The application, the recording model and the hand-driven scheduler come from the
 * shared fixture. A test acts on the window or the delegate, lets Qt deliver its events or moves
 * the scheduler forward, and then reads sizes, palettes or the calls that model.take() hands over.
 * Scheduler time passes only when a test advances it, so delays are checked just before and just
 * after they end. The theme store and the shortcut gate are shared by the whole process.
 */
#include "ShellWindowSupport.h"

#include "app/WindowPlacement.h"
#include "model/AppState.h"
#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/settings/SettingsView.h"

#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

namespace {

using AppLaunchTest = ShellWindowTest;

QRect primaryArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

TEST_F(AppLaunchTest, MainWindowShowsItsContentAtTheDefaultSize)
{
    // The placement test below uses x = 2880 as the right end of the desktop, which depends on
    // this screen setup.
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the tests run with two offscreen screens";
    EXPECT_EQ(app->contentView()->size(), QSize(1120, 700));
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Velmora"));
    // The content never gets smaller than its minimum.
    window()->resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_GE(app->contentView()->width(), 1120);
    EXPECT_GE(app->contentView()->height(), 700);
    // Resizing may leave other calls in the record, so only the absence of a save is checked, not
    // an empty list.
    EXPECT_TRUE(model.take().contains("autosave()") == false);
}

TEST_F(AppLaunchTest, TheStyleIsFusionInTheThemesBackground)
{
    scheduler.runDue();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), T::bg());
    EXPECT_EQ(window()->palette().color(QPalette::Window), T::bg());
    // Picks whichever of the two themes is not current, so that setTheme makes a real change.
    const ThemeID other = ThemeStore::shared().id() == ThemeID::midnight ? ThemeID::warm : ThemeID::midnight;
    ThemeStore::shared().setTheme(other);
    scheduler.runDue();
    EXPECT_EQ(window()->palette().color(QPalette::Window), T::bg());
    // The settings window is first shown after the switch, so this covers a window that opens
    // under the new theme rather than one restyled while open.
    app->showSettings();
    scheduler.runDue();
    EXPECT_EQ(app->settingsWindow()->palette().color(QPalette::Window), T::bg());
}

TEST_F(AppLaunchTest, FirstLaunchGivesTheLargerContentCentred)
{
    app->appDelegate().firstLaunch = true;
    app->appDelegate().applicationDidFinishLaunching();
    // The larger size comes after a delay. At 0.59 s the default size must still stand, and at
    // 0.61 s the new one must be in place.
    scheduler.advance(0.59);
    EXPECT_EQ(app->contentView()->size(), QSize(1120, 700));
    scheduler.advance(0.02);
    EXPECT_EQ(app->contentView()->size(), windowplacement::kFirstLaunchContentSize);
    const QRect frame = window()->frameGeometry();
    const QRect screen = window()->screen()->availableGeometry();
    // QRect::center() works in whole pixels, so a centred frame may be off by one where widths or
    // heights differ in parity.
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1);
}

TEST_F(AppLaunchTest, AWindowMostlyOffScreenComesBackWhenTheScreensChange)
{
    // 15 % or more visible: it stays.
    const QSize size = window()->frameGeometry().size();
    // Leaves 16 % of the width on the desktop, just above the limit. For a frame 1120 wide that is
    // 179 pixels, with the left edge at 2701.
    const QPoint enough(2880 - size.width() * 16 / 100, 100);
    window()->move(enough);
    // Called directly because the test changes no screen; it moves the window and then has the
    // delegate judge the new position.
    app->appDelegate().screenParametersChanged();
    EXPECT_EQ(window()->frameGeometry().topLeft(), enough);

    // Now only a tenth stays visible, 112 pixels of 1120, which is below the limit. The window
    // must return to the centre of the primary screen.
    window()->move(2880 - size.width() / 10, 100);
    app->appDelegate().screenParametersChanged();
    const QRect frame = window()->frameGeometry();
    EXPECT_EQ(frame.size(), size) << "the window fits: it keeps its size";
    EXPECT_LE(std::abs(frame.center().x() - primaryArea().center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - primaryArea().center().y()), 1);
}

TEST_F(AppLaunchTest, LiveResizingIsFlaggedUntilAQuarterSecondAfterTheLastResize)
{
    window()->resize(window()->width() + 10, window()->height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.resizing);
    scheduler.advance(0.2);
    // The second resize restarts the wait. The check at 0.4 s after the first resize is only 0.2 s
    // after this one, so the flag must still be set; 0.06 s more makes 0.26 s and clears it.
    window()->resize(window()->width() + 10, window()->height());
    QCoreApplication::processEvents();
    scheduler.advance(0.2);
    EXPECT_TRUE(model.resizing);
    scheduler.advance(0.06);
    EXPECT_FALSE(model.resizing);
    // One pair for two resizes: a resize while the flag is already up must not announce it again.
    EXPECT_EQ(model.take(), (QStringList{"setIsResizingWindow(true)", "setIsResizingWindow(false)"}));
}

TEST_F(AppLaunchTest, QuittingAutosavesOnce)
{
    // Queued rather than called, because quit() has no effect before exec() has started the event
    // loop.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_EQ(model.take(), QStringList{"autosave()"});
}

TEST_F(AppLaunchTest, ClosingTheOnlyWindowEndsTheApplicationWithAnAutosave)
{
    bool timedOut = false;
    // The close also has to happen inside the running event loop, since it is the loop that the
    // last closed window ends.
    QTimer::singleShot(0, window(), [this] { window()->close(); });
    QTimer::singleShot(5000, QCoreApplication::instance(), [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(model.take(), QStringList{"autosave()"});
}

TEST_F(AppLaunchTest, AThemeReloadedByAResetRestylesTheWindows)
{
    ThemeStore& theme = ThemeStore::shared();
    // Taken from the theme's own palette, not through T::bg(), so the expected colour does not
    // depend on which theme is current.
    const QColor midnight = ThemeID(ThemeID::midnight).palette().bg;
    theme.setId(ThemeID::midnight); // what a full reset's reload does: no switch is announced
    scheduler.advance(0.1);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), midnight);
    EXPECT_EQ(window()->palette().color(QPalette::Window), midnight);
    // Midnight may already have been current when the test began. Going on to warm guarantees that
    // at least one setId call really changes the theme.
    theme.setId(ThemeID::warm);
    scheduler.advance(0.1);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), ThemeID(ThemeID::warm).palette().bg);
}

TEST_F(AppLaunchTest, SettingsWindowIsMadeOnceAndRaisesTheGateWhileShown)
{
    EXPECT_EQ(app->settingsWindow(), nullptr);
    QAction* settings = nullptr;
    // Looks the item up by its displayed text, passed through L() like the menu's own, so the test
    // goes through the real menu action instead of calling showSettings().
    for (QAction* menu : window()->menuBar()->actions())
        for (QAction* item : menu->menu()->actions())
            if (item->text() == L(QStringLiteral("设置…")))
                settings = item;
    ASSERT_NE(settings, nullptr);
    settings->trigger();
    QWidget* first = app->settingsWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), L(QStringLiteral("设置")));
    EXPECT_TRUE(ShortcutGate::settingsOpen);
    first->close();
    EXPECT_FALSE(ShortcutGate::settingsOpen);
    settings->trigger();
    // Closing only hides the window. The same pointer must come back, and the gate must go up
    // again on this second showing.
    EXPECT_EQ(app->settingsWindow(), first);
    EXPECT_TRUE(ShortcutGate::settingsOpen);
}

// The settings window opens over the main window, not in a corner of the
// screen, each time it is opened again after the main window moved.
TEST_F(AppLaunchTest, SettingsWindowOpensCentredOverTheMainWindow)
{
    const auto expectCentred = [this] {
        QWidget* settings = app->settingsWindow();
        ASSERT_NE(settings, nullptr);
        const QPoint offset = settings->frameGeometry().center() - window()->frameGeometry().center();
        EXPECT_LE(std::abs(offset.x()), 2) << offset.x();
        // The title bar the desktop adds may push it down by its height.
        EXPECT_LE(std::abs(offset.y()), 40) << offset.y();
    };
    window()->move(primaryArea().topLeft() + QPoint(200, 120));
    QCoreApplication::processEvents();
    app->showSettings();
    expectCentred();
    app->settingsWindow()->close();
    // The main window has moved by 180 across and 100 down since the first opening. A settings
    // window that kept its old place would miss both tolerances.
    window()->move(primaryArea().topLeft() + QPoint(20, 20));
    QCoreApplication::processEvents();
    app->showSettings();
    expectCentred();
}

TEST_F(AppLaunchTest, FilesDroppedOnTheContentGoToTheImport)
{
    // The events only borrow this object, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/clips/a.mp4"), QUrl("https://example.com/b.mp4"),
                  QUrl::fromLocalFile("/clips/folder")});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(app->contentView(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(app->contentView(), &drop);
    // The web address is left out, while the two local paths keep their order. The folder is
    // passed on as it is.
    EXPECT_EQ(model.take(), QStringList{"handleDrop(/clips/a.mp4|/clips/folder)"});
}

} // namespace
