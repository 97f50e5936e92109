#pragma once

#include "app/ShellModel.h"
#include "system/Scheduler.h"
#include "services/UpdateManifest.h"
#include "ui/settings/SettingsPage.h"

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>

struct KeyStroke;
class QKeyEvent;
class QScreen;
class QWheelEvent;
class QWidget;
class QWindow;

namespace shortcuts {
struct Row;
}

// The application's delegate: the launch steps, the dark theme-coloured look
// of every window, keeping the main window on a visible screen, the live
// resize flag, the one-time bootstrap, the key and wheel handlers, and the
// autosave when the process ends. Created once by TarnellApp; main thread only.
//
// Delayed steps run on the given scheduler with the delegate as their
// context, so they are dropped if the delegate goes first; steps that need
// the model read the weak `state` when they run.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    AppDelegate(Scheduler& scheduler, QProcessEnvironment environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    // ---- Fields ----
    // The one model, as the shell sees it; stored by the main window's appear
    // handler. Empty while there is no model: every handler then passes.
    QPointer<ShellModel> state;
    bool didBootstrap = false;
    // The installed key monitor (the application event filter serves key
    // down, key up and the wheel); stored by the bootstrap, never removed.
    QPointer<QObject> keyMonitor;
    QPointer<QObject> keyUpMonitor;
    // No preferences were stored when the process started.
    bool firstLaunch;

    Scheduler& scheduler() const { return scheduler_; }
    const QProcessEnvironment& environment() const { return environment_; }

    // ---- Launch and termination ----
    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    // ---- Windows ----
    // Queues one pass that gives every window the theme's dark palette.
    void styleWindows();
    void fitWindowToScreen();
    void applyFirstLaunchSize();
    // The first visible main window, else the first visible plain window.
    static QWidget* findMainWindow();
    // Runs whenever a screen comes, goes or changes its usable area.
    void screenParametersChanged();

    // ---- Settings ----
    // Chooses the settings item of the main window's menus (the first item,
    // menu by menu, whose text holds "Settings" or the lookup of "设置"), as
    // if the user had; nothing without a main menu or such an item.
    static void openSettings();
    // Asks the settings window for the page (pending first, then the page
    // itself), then opens it.
    static void openSettingsAtPage(SettingsPage page);
    // Turns the settings window to the page without a pending request, then
    // opens it. A request left pending while the window is already open
    // would be applied again at the next opening, over whatever page the
    // user chose in between; the inspector's naming action uses this.
    static void openSettingsShowingPage(SettingsPage page);

    // ---- Start-up ----
    void bootstrap();
    static void clearKeyWindowFirstResponder();

    // ---- Updates (AppDelegateUpdates.cpp) ----
    // The menu's and the settings window's manual check: starts it as its
    // own main-thread task and returns at once.
    static void checkForUpdates();
    // Awaits a manual check, then offers the newer version, or tells in an
    // application-modal alert what the check found.
    static void runManualUpdateCheck();
    // Offers the release without blocking, as a window-modal alert on the
    // first suitable window: download (https pages only), later, or skip
    // this version. Shows nothing when no window qualifies.
    static void showUpdateAlert(const UpdateManifest& manifest);

    // ---- Key and wheel handlers: true when the event is consumed ----
    // Asked with the shortcut-override event that precedes a key press: true
    // when the key press will be consumed, so that no menu shortcut takes it.
    bool willConsumeKeyDown(const QKeyEvent& event) const;
    // Asked with the same event: true while the settings window is shown and
    // the key is a menu shortcut that needs no Ctrl (I, O, the arrows), so
    // that the key goes to the window's controls instead of editing the
    // project behind it.
    bool holdsBackMenuKey(const QKeyEvent& event) const;
    bool handleKeyDown(const QKeyEvent& event);
    void handleKeyUp(const QKeyEvent& event);
    // `window` is the window the event arrived at.
    bool handleScrollWheel(const QWheelEvent& event, const QWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyWindowStyle();
    void windowDidResize();
    void watchScreen(QScreen* screen);
    bool keysPassThrough() const;
    // The shortcut a key stroke asks for; none while keys pass through.
    const shortcuts::Row* shortcutFor(const KeyStroke& stroke) const;

    Scheduler& scheduler_;
    QProcessEnvironment environment_;
    Debouncer resizeEndWork_;
    QPointer<QWidget> observedWindow_;
};
