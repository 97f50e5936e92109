/*
 * Carries out the hook actions that need no test routine and builds the harness that the
 * self-tests run with. The model-bound actions follow one path: modelOf finds the model at the
 * moment of the call, the value comes out of the TriggeredHook, and one or two model operations
 * follow. The printing actions then write a line through HookOutput, which a script can wait for.
 */
#include "app/HookActions.h"
#include "app/SelfTestsHitProbes.h"

#include "app/AboutWindowController.h"
#include "app/AppDelegate.h"
#include "app/HookOutput.h"
#include "model/AppState.h"
#include "services/UpdateChecker.h"
#include "store/PrintfFormat.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>

namespace devhooks {
namespace {

// std::get throws std::bad_variant_access for another alternative, so this suits only actions
// whose table row has Trigger::number.
double numberOf(const TriggeredHook& hook)
{
    return std::get<double>(hook.value);
}

} // namespace

AppState* modelOf(const AppDelegate& delegate)
{
    if (!delegate.state)
        return nullptr;
    // The model is the QObject parent of the shell model. A missing parent or one of another class
    // gives null as well, so callers need just one check.
    return qobject_cast<AppState*>(delegate.state->parent());
}

selftests::Harness selfTestHarness(AppDelegate& delegate)
{
    selftests::Harness harness;
    // Looked up anew at each call, so a test that spans several timed steps gets null once the
    // delegate or the model has gone, not a stale pointer.
    harness.model = [weak = QPointer<AppDelegate>(&delegate)]() -> AppState* {
        return weak ? modelOf(*weak) : nullptr;
    };
    harness.scheduler = &delegate.scheduler();
    harness.context = &delegate;
    harness.out = &writeOutLine;
    harness.err = &writeErrLine;
    // Queued, so that a test's last lines and its own step finish first; the
    // quit then runs the delegate's will-terminate autosave as File > Quit does.
    harness.terminate = [] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    harness.environment = delegate.environment();
    return harness;
}

namespace actions {

void openSettings(AppDelegate&, const TriggeredHook&)
{
    AppDelegate::openSettings();
}

void showAbout(AppDelegate&, const TriggeredHook&)
{
    AboutWindowController::shared().show();
}

void updateAlert(AppDelegate& delegate, const TriggeredHook&)
{
    // The weak pointer is tested before use because the delegate may be gone by the time the
    // callback runs.
    UpdateChecker::shared().check(true, [weak = QPointer<AppDelegate>(&delegate)] {
        const std::optional<UpdateManifest> offer = UpdateChecker::shared().available();
        if (!offer || weak == nullptr)
            return;
        if (QWidget* window = AppDelegate::findMainWindow()) {
            window->raise();
            window->activateWindow();
        }
        // The offer is copied into the lambda, so the alert shows the one found here whatever the
        // checker holds 0.3 s later.
        weak->scheduler().after(0.3, weak, [manifest = *offer] { AppDelegate::showUpdateAlert(manifest); });
    });
}

void seek(AppDelegate& delegate, const TriggeredHook& hook)
{
    if (AppState* model = modelOf(delegate))
        model->setPlayhead(numberOf(hook));
}

void setPlayheadAndPrint(AppDelegate& delegate, const TriggeredHook& hook)
{
    // Read before the model is looked up, since the line is printed either way: 6 prints as
    // "SETPLAYHEAD t=6.0".
    const double seconds = numberOf(hook);
    if (AppState* model = modelOf(delegate))
        model->setPlayhead(seconds);
    writeOutLine(QStringLiteral("SETPLAYHEAD t=") + plainNumber(seconds));
}

void setZoom(AppDelegate& delegate, const TriggeredHook& hook)
{
    double zoom = -1.0;
    if (AppState* model = modelOf(delegate)) {
        model->zoomTimeline(numberOf(hook));
        // Read back after the operation, so the line reports the zoom the model holds, not the one
        // asked for.
        zoom = model->timelineZoom;
    }
    writeErrLine(QStringLiteral("SETZOOM zoom=") + plainNumber(zoom));
    // Then, once the timeline has redrawn at that zoom, which view lies at
    // the point an outside tool named.
    delegate.scheduler().after(1.0, &delegate, [] { selftests::hitTestProbe(); });
}

void writeZoomDirectly(AppDelegate& delegate, const TriggeredHook& hook)
{
    if (AppState* model = modelOf(delegate)) {
        model->timelineZoom = numberOf(hook);
        model->timelineStart = 2.0;
    }
}

void hoverHandle(AppDelegate& delegate, const TriggeredHook& hook)
{
    // Needs a row with Trigger::integer; the number variant would throw here.
    if (AppState* model = modelOf(delegate))
        model->setHoveredHandle(std::get<int64_t>(hook.value));
}

void hoverFirstOutEdge(AppDelegate& delegate, const TriggeredHook&)
{
    if (AppState* model = modelOf(delegate))
        model->setHoveredEdge(EdgeKey{0, false});
}

void hoverSidebarEdge(AppDelegate& delegate, const TriggeredHook&)
{
    if (AppState* model = modelOf(delegate))
        model->setHoveringSidebarEdge(true);
}

void showDropTarget(AppDelegate& delegate, const TriggeredHook&)
{
    if (AppState* model = modelOf(delegate))
        model->setIsDropTargeted(true);
}

void clearSources(AppDelegate& delegate, const TriggeredHook&)
{
    if (AppState* model = modelOf(delegate))
        model->clearSources();
}

void selectAll(AppDelegate& delegate, const TriggeredHook&)
{
    if (AppState* model = modelOf(delegate))
        model->selectAll();
}

void printViewState(AppDelegate& delegate, const TriggeredHook&)
{
    // The row repeats every second, so a missing model costs just that one line.
    AppState* model = modelOf(delegate);
    if (model == nullptr)
        return;
    // The values must stay in the order of the conversions in the format.
    writeErrLine(formatPrintf(QStringLiteral("STATE playhead=%.3f start=%.3f zoom=%.2f slider=%.3f maxZoom=%.0f"),
                              {model->playhead(), model->timelineStart, model->timelineZoom,
                               model->zoomSliderPos, model->maxZoom()}));
}

} // namespace actions
} // namespace devhooks
