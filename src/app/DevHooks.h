#pragma once

#include <QProcessEnvironment>
#include <QString>

class AppDelegate;

// The self-test routines that the start-up hooks arm, and the development
// hook dispatch that ends the bootstrap when QUENBY_DEV is "1".
namespace devhooks {

// Start-up self-tests (StartupHooks.cpp), called by the bootstrap when their
// variable is set. The three store tests print their lines and end the
// application; the geometry hook sizes, moves and fills the screen with the
// first visible window and leaves it running.
void runThemeSetTest(AppDelegate& delegate, const QString& themeName);
void runPrefsTest(AppDelegate& delegate);
void runThemePrint(AppDelegate& delegate);
void applyWindowGeometryHooks(AppDelegate& delegate, const QProcessEnvironment& environment);

// Arms every entry of the hook table (HookTable.h) that the delegate's
// environment triggers and that has an action: on the delegate's scheduler,
// with the delegate as context, delays counted from now. Runs once, from the
// bootstrap.
void dispatch(AppDelegate& delegate);

} // namespace devhooks
