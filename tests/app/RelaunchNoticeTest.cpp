// A language switch whose relaunch fails tells the user, in the status line,
// to reopen the program.
#include "app/TarnellApp.h"
#include "model/AppState.h"
#include "system/Scheduler.h"
#include "store/Loc.h"
#include "store/LocStrings.h"

#include <gtest/gtest.h>

namespace {

TEST(RelaunchNotice, AFailedRelaunchIsShownInTheStatusLine)
{
    ManualScheduler scheduler;
    TarnellApp::Setup setup;
    setup.scheduler = &scheduler;
    setup.environment = QProcessEnvironment();
    TarnellApp app(setup);
    AppState& state = app.state();

    const QString message = QString::fromUtf16(LocStrings::relaunchFailed);
    emit Loc::shared().relaunchFailed(message);

    EXPECT_EQ(state.status(), message);
}

} // namespace
