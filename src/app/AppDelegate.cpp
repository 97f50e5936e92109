/*
 * Steers the process from launch to its final autosave and keeps its main window on a usable
 * screen. Launch queues the styling pass, raises the main window and watches it for resizes, then
 * fits it to the screens after a short delay. Screen changes lead back to the same fitting step.
 * Resizes raise a flag on the model, which a delayed step lowers again. Both window steps look the
 * window up afresh, and model steps do nothing while `state` is empty.
 */
#include "app/AppDelegate.h"

#include "app/WindowPlacement.h"
#include "app/WindowStyle.h"
#include "store/PrefsStore.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

namespace {

// The live-resize flag comes down this long after the last resize: Qt has
// no end-of-live-resize event.
constexpr double kResizeSettleSeconds = 0.25;
constexpr double kPlacementDelaySeconds = 0.6;

// windowType() leaves out the hint flags, so a customised title bar still counts as plain, while
// popups, tool windows and splash screens do not.
bool isPlainWindow(const QWidget* widget)
{
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

} // namespace

// firstLaunch is read here, ahead of every launch step, so preferences stored later in this run
// cannot change the answer. The scheduler is held by reference and must outlive the delegate.
AppDelegate::AppDelegate(Scheduler& scheduler, QProcessEnvironment environment, QObject* parent)
    : QObject(parent), firstLaunch(PrefsStore::firstLaunch()), scheduler_(scheduler),
      environment_(std::move(environment)), resizeEndWork_(scheduler, kResizeSettleSeconds)
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    styleWindows();
    QWidget* window = findMainWindow();
    if (window != nullptr) {
        window->raise();
        window->activateWindow();
        observedWindow_ = window;
        window->installEventFilter(this);
    }
    // Fitting comes first, so on a first launch the default size and centring have the last word.
    scheduler_.after(kPlacementDelaySeconds, this, [this] {
        fitWindowToScreen();
        if (firstLaunch)
            applyFirstLaunchSize();
    });
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr)
        return;
    // A screen that arrives after launch is missed by the loop below, so it gets its own geometry
    // watch here.
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        screenParametersChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &AppDelegate::screenParametersChanged);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &AppDelegate::screenParametersChanged);
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
}

void AppDelegate::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::availableGeometryChanged, this, &AppDelegate::screenParametersChanged);
}

void AppDelegate::screenParametersChanged()
{
    fitWindowToScreen();
}

void AppDelegate::applicationWillTerminate()
{
    if (state)
        state->autosave();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed: the base class returns false, so the window still receives the
    // event.
    if (watched == observedWindow_ && event->type() == QEvent::Resize)
        windowDidResize();
    return QObject::eventFilter(watched, event);
}

void AppDelegate::windowDidResize()
{
    if (!state)
        return;
    // The flag is raised once per burst of resizes. With resizes at 0, 0.1 and 0.2 s it goes up at
    // 0 and comes down at about 0.45 s.
    if (!state->isResizingWindow())
        state->setIsResizingWindow(true);
    resizeEndWork_.schedule(this, [this] {
        if (state)
            state->setIsResizingWindow(false);
    });
}

QWidget* AppDelegate::findMainWindow()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    // All windows are tried as main windows before any plain one is accepted, because the list has
    // no useful order and a dialog may come first.
    for (QWidget* window : windows)
        if (window->isVisible() && qobject_cast<QMainWindow*>(window) != nullptr)
            return window;
    for (QWidget* window : windows)
        if (window->isVisible() && isPlainWindow(window))
            return window;
    return nullptr;
}

void AppDelegate::fitWindowToScreen()
{
    QWidget* window = findMainWindow();
    if (window == nullptr)
        return;
    // The frame rectangle includes the title bar, so that is fitted as well. An empty result
    // leaves the window where it is.
    const std::optional<QRectF> frame = windowplacement::fittedFrame(
        QRectF(window->frameGeometry()), windowplacement::availableScreenAreas(), windowplacement::mainScreenArea());
    if (!frame)
        return;
    windowplacement::setFrame(window, *frame);
    window->update();
}

void AppDelegate::applyFirstLaunchSize()
{
    QWidget* window = findMainWindow();
    if (window == nullptr)
        return;
    // Size goes before centring, since the centred position depends on it.
    windowplacement::setContentSize(window, windowplacement::kFirstLaunchContentSize);
    windowplacement::centreWindowOnScreen(window);
}

void AppDelegate::styleWindows()
{
    scheduler_.after(0, this, [this] { applyWindowStyle(); });
}

void AppDelegate::applyWindowStyle()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        windowstyle::applyToAllWindows();
}
