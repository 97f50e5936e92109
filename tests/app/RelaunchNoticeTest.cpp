// A language switch whose relaunch fails tells the user, in the status line,
// to reopen the program; one asked for during an export is refused there.
#include "app/TarnellApp.h"
#include "model/AppState.h"
#include "system/Scheduler.h"
#include "store/Loc.h"
#include "store/LocStrings.h"

#include <gtest/gtest.h>

namespace {

// The application as it is put together, on a scheduler of the test's own.
class RelaunchNotice : public ::testing::Test {
protected:
    static TarnellApp::Setup setup(ManualScheduler& scheduler)
    {
        TarnellApp::Setup setup;
        setup.scheduler = &scheduler;
        setup.environment = QProcessEnvironment();
        return setup;
    }

    ManualScheduler scheduler_;
    TarnellApp app_{setup(scheduler_)};
    AppState& state_ = app_.state();
};

TEST_F(RelaunchNotice, AFailedRelaunchIsShownInTheStatusLine)
{
    const QString message = QString::fromUtf16(LocStrings::relaunchFailed);
    emit Loc::shared().relaunchFailed(message);

    EXPECT_EQ(state_.status(), message);
}

TEST_F(RelaunchNotice, TheApplicationsModelRefusesASwitchWhileItExports)
{
    const Loc& loc = Loc::shared();
    ASSERT_TRUE(loc.switchRefusal);
    EXPECT_EQ(loc.switchRefusal(), std::nullopt);
    state_.setExportRunning(true);
    EXPECT_EQ(loc.switchRefusal(), L("导出进行中，先等它结束"));
    state_.setExportRunning(false);
    EXPECT_EQ(loc.switchRefusal(), std::nullopt);
}

} // namespace
