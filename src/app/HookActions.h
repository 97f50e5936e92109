#pragma once

#include "app/HookTable.h"
#include "app/SelfTests.h"

class AppState;

// What the armed development hooks do. Each runs on the main thread when its
// call falls due, loads the model through the delegate's weak link and,
// unless its description says otherwise, does nothing once the model is gone.
namespace devhooks {

// The model behind the delegate's shell model, or null.
AppState* modelOf(const AppDelegate& delegate);

// What the self-tests get: the delegate's model, scheduler and environment,
// whole lines to standard output and error, and an ordinary quit.
selftests::Harness selfTestHarness(AppDelegate& delegate);

namespace actions {

void openSettings(AppDelegate& delegate, const TriggeredHook& hook);
void showAbout(AppDelegate& delegate, const TriggeredHook& hook);
// A manual update check; when it finds a newer version, the main window comes
// to the front and the offer follows 0.3 s later. The program keeps running.
void updateAlert(AppDelegate& delegate, const TriggeredHook& hook);
// The playhead to the number, on the frame grid.
void seek(AppDelegate& delegate, const TriggeredHook& hook);
// The same, then "SETPLAYHEAD t=" and the number asked for, model or not.
void setPlayheadAndPrint(AppDelegate& delegate, const TriggeredHook& hook);
// The zoom operation, then "SETZOOM zoom=" and the zoom held (-1.0 without
// a model) on standard error.
void setZoom(AppDelegate& delegate, const TriggeredHook& hook);
// Zoom and a view start of 2.0 written as they are: no clamping, no redraw tick.
void writeZoomDirectly(AppDelegate& delegate, const TriggeredHook& hook);
void hoverHandle(AppDelegate& delegate, const TriggeredHook& hook);
// The first segment's Out edge.
void hoverFirstOutEdge(AppDelegate& delegate, const TriggeredHook& hook);
void hoverSidebarEdge(AppDelegate& delegate, const TriggeredHook& hook);
void showDropTarget(AppDelegate& delegate, const TriggeredHook& hook);
void clearSources(AppDelegate& delegate, const TriggeredHook& hook);
void selectAll(AppDelegate& delegate, const TriggeredHook& hook);
// One "STATE" line on standard error.
void printViewState(AppDelegate& delegate, const TriggeredHook& hook);

template <void (*Routine)(const selftests::Harness&)>
void selfTest(AppDelegate& delegate, const TriggeredHook&)
{
    Routine(selfTestHarness(delegate));
}

} // namespace actions
} // namespace devhooks
