// A language switch whose relaunch fails tells the user, in the status line,
// to reopen the program; one asked for during an export is refused there.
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

TEST(RelaunchNotice, TheApplicationsModelRefusesASwitchWhileItExports)
{
    ManualScheduler scheduler;
    TarnellApp::Setup setup;
    setup.scheduler = &scheduler;
    setup.environment = QProcessEnvironment();
    TarnellApp app(setup);
    AppState& state = app.state();
    const Loc& loc = Loc::shared();
    ASSERT_TRUE(loc.switchRefusal);
    EXPECT_EQ(loc.switchRefusal(), std::nullopt);
    state.setExportRunning(true);
    EXPECT_EQ(loc.switchRefusal(), L("导出进行中，先等它结束"));
    state.setExportRunning(false);
    EXPECT_EQ(loc.switchRefusal(), std::nullopt);
}

} // namespace
