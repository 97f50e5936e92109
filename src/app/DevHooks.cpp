#include "app/DevHooks.h"

namespace devhooks {

void runThemeSetTest(AppDelegate&, const QString&) {}

void runPrefsTest(AppDelegate&) {}

void runThemePrint(AppDelegate&) {}

void applyWindowGeometryHooks(AppDelegate&, const QProcessEnvironment&) {}

void dispatch(AppDelegate&) {}

} // namespace devhooks
