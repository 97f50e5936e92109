#pragma once

#include <QProcessEnvironment>
#include <QString>

class AppDelegate;

// The self-test routines that the start-up hooks arm, and the development
// hook dispatch that ends the bootstrap when QUENBY_DEV is "1". They belong
// to the self-test harness, which fills them in; until then each does
// nothing, and the bootstrap already calls them where and when it should.
namespace devhooks {

void runThemeSetTest(AppDelegate& delegate, const QString& themeName);
void runPrefsTest(AppDelegate& delegate);
void runThemePrint(AppDelegate& delegate);
void applyWindowGeometryHooks(AppDelegate& delegate, const QProcessEnvironment& environment);
void dispatch(AppDelegate& delegate);

} // namespace devhooks
