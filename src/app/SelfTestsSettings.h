#pragma once

#include "app/SelfTests.h"

class ResetMenuCoordinator;

// The self-tests of the preference resets, the reset menu and the windows.
// Each is started once on the main thread, prints what it finds and ends the
// application, unless its description says otherwise.
namespace selftests {

// QUENBY_RESETTEST=1: what the settings-only reset keeps and resets, then
// what the full reset restores. Leaves every preference at its default.
void resetTest(const Harness& harness);
// QUENBY_RESETTEST=layout: the main window at 1400 x 900, then the layout
// reset; prints the content size before and after. Without a visible titled
// window it stops at once and the application keeps running.
void layoutResetSequence(const Harness& harness);
// QUENBY_RESETMENU=1: prints the reset menu's items, then triggers its
// layout item (found by what it does, not by its title) on a 1400 x 900
// window and prints the content size before and after.
void resetMenuTest(const Harness& harness);
// TARNELL_TESTSETTINGS=1: opens the settings window and lists the windows.
void windowListTest(const Harness& harness);
// TARNELL_SAVEWIDTH=1: asks the model to save the inspector width 377, then
// writes "SAVEWIDTH done" to standard error once the debounce has run.
void saveWidthTest(const Harness& harness);
// TARNELL_RESIZEDBG=1: which offsets around each panel edge hit a resizer,
// and the window and panel sizes, on standard error.
void resizerProbe(const Harness& harness);

// The coordinator of the last reset-menu test: its menu items reach it only
// weakly, so it is kept here until the process ends.
ResetMenuCoordinator*& resetMenuTestCoordinator();

} // namespace selftests
