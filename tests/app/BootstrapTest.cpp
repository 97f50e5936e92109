/*
 * Runs the delegate's bootstrap under chosen environment variables and checks what it asks of a
 * recording model. Calls made at once come back from run(); delayed ones appear in model.take()
 * only after the manual scheduler has been advanced past their time. Preferences, the watchdog and
 * the application object are shared by the process, so each test starts from reset preferences,
 * and checks on the others must allow for earlier tests.
 */
#include "app/AppDelegate.h"

#include "RecordingShellModel.h"
#include "diagnostics/PerfProbe.h"
#include "diagnostics/StallWatch.h"
#include "store/PrefsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// One bootstrap with the given environment, on a manual clock.
class Bootstrap {
public:
    explicit Bootstrap(std::initializer_list<std::pair<const char*, const char*>> variables, bool withModel = true)
    {
        // Starts empty rather than from the process's environment, so variables set on the machine
        // running the tests cannot switch a hook on.
        QProcessEnvironment environment;
        for (const auto& [name, value] : variables)
            environment.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        delegate = std::make_unique<AppDelegate>(scheduler, environment);
        if (withModel)
            delegate->state = &model;
    }

    // Returns only the calls recorded since the last take. A second run() on the same object
    // therefore shows what the repeated bootstrap did by itself.
    QStringList run()
    {
        delegate->bootstrap();
        return model.take();
    }

    RecordingShellModel model;
    ManualScheduler scheduler;
    // Declared last so that it is destroyed first, while the scheduler and the model it was given
    // still exist.
    std::unique_ptr<AppDelegate> delegate;
};

class BootstrapTest : public ::testing::Test {
protected:
    // Without automatic update checks: a launch here must not go online, nor
    // leave a check running for the tests after it.
    void SetUp() override { PrefsStore::shared().setPrefs(offline()); }

public:
    // Default preferences except for the update check. Setting them replaces whatever an earlier
    // test or case has stored.
    static Prefs offline()
    {
        Prefs prefs;
        prefs.checkUpdates = false;
        return prefs;
    }
};

TEST_F(BootstrapTest, PlainLaunchLoadsPlayModeStartsAutosaveAndRestores)
{
    Bootstrap boot({});
    EXPECT_EQ(boot.run(), (QStringList{"loadPlayMode()", "installThemeObserver()", "startAutosaveTimer(12)",
                                       "restoreOnLaunch()"}));
    // With no variables set, no delayed step may reach the model afterwards.
    boot.scheduler.advance(5);
    EXPECT_TRUE(boot.model.take().isEmpty());

    // Changed between the two launches, so the second bootstrap has to read the preference when it
    // runs.
    PrefsStore::shared().update([](Prefs& prefs) { prefs.restoreLastProject = false; });
    Bootstrap noRestore({});
    EXPECT_FALSE(noRestore.run().contains("restoreOnLaunch()"));
}

// The watchdog runs on every launch; the probe only in a development run
// (this test process has no QUENBY_DEV).
TEST_F(BootstrapTest, StartsTheWatchdogAndLeavesTheProbeToItsSwitch)
{
    Bootstrap boot({});
    boot.run();
    EXPECT_TRUE(StallWatch::shared().started());
    EXPECT_FALSE(PerfProbe::shared().started());
    QFile log(StallWatch::logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readLine()).startsWith(QStringLiteral("=== 会话开始 ")));
}

TEST_F(BootstrapTest, RunsOnceHoweverOftenTheContentAppears)
{
    Bootstrap boot({{"TARNELL_IMPORT", "/clips/a.mp4"}});
    // The process's watchdog, once started, keeps its timer on the application.
    StallWatch::shared().start();
    // Counted after the watchdog has started and before the first run, so that the difference
    // below comes from bootstrap alone.
    const QObjectList before = QCoreApplication::instance()->children();
    EXPECT_FALSE(boot.run().isEmpty());
    const QObject* monitor = boot.delegate->keyMonitor;
    ASSERT_NE(monitor, nullptr);
    // One object serves for both key presses and key releases, which is why the two runs together
    // may add just one child to the application.
    EXPECT_EQ(boot.delegate->keyUpMonitor, monitor);
    EXPECT_TRUE(boot.run().isEmpty());
    EXPECT_EQ(boot.delegate->keyMonitor, monitor);
    EXPECT_EQ(QCoreApplication::instance()->children().size(), before.size() + 1);
    boot.scheduler.advance(1);
    // The import is delayed, and two runs must still arm it only once.
    EXPECT_EQ(boot.model.take(), QStringList{"importURLs(/clips/a.mp4)"});
}

struct DemoCase {
    const char* value;
    const char* expected;
};

// The value is split at colons and empty pieces are dropped, so "/clips/a.mp4::" gives one path.
// With ":::" no path is left, yet the import is still called and the restore still skipped: it is
// the variable being set that counts.
TEST_F(BootstrapTest, DemoPathsAreImportedInsteadOfRestoring)
{
    const DemoCase cases[] = {
        {"/clips/a.mp4:/clips/b.mov", "importURLs(/clips/a.mp4|/clips/b.mov)"},
        {"/clips/a.mp4::", "importURLs(/clips/a.mp4)"},
        {"", "importURLs()"},
        {":::", "importURLs()"},
    };
    for (const DemoCase& c : cases) {
        SCOPED_TRACE(c.value);
        Bootstrap boot({{"TARNELL_DEMO", c.value}});
        const QStringList calls = boot.run();
        EXPECT_TRUE(calls.contains(QString::fromUtf8(c.expected))) << calls.join(' ').toStdString();
        EXPECT_FALSE(calls.contains("restoreOnLaunch()"));
    }
}

struct TracksCase {
    const char* value;
    // Empty when the value must be refused and the preferences stay at their defaults.
    std::optional<std::pair<double, double>> stored;
};

// The value is split at a lower-case x and empty pieces are ignored, so "x80x40x" still gives 80
// and 40. "80x" leaves one piece and "80x40x20" three, so both are refused, as are pieces that are
// not plain finite numbers.
TEST_F(BootstrapTest, TrackHeightsNeedExactlyTwoNumbers)
{
    const TracksCase cases[] = {
        {"80x40", std::pair(80.0, 40.0)},
        {"80xx40", std::pair(80.0, 40.0)},
        {"x80x40x", std::pair(80.0, 40.0)},
        {"80x", std::nullopt},
        {"80x40x20", std::nullopt},
        {"80xabc", std::nullopt},
        {"80X40", std::nullopt},
        {"80x 40", std::nullopt},
        {"80xnan", std::nullopt},
    };
    for (const TracksCase& c : cases) {
        SCOPED_TRACE(c.value);
        // An accepted case saves its heights in the shared preferences. Without this reset "80x"
        // would find the 80 and 40 of the case before it.
        PrefsStore::shared().setPrefs(offline());
        Bootstrap boot({{"TARNELL_SETTRACKS", c.value}});
        const QStringList calls = boot.run();
        const Prefs prefs = PrefsStore::shared().prefs();
        if (c.stored) {
            EXPECT_EQ(prefs.filmTrackH, c.stored->first);
            EXPECT_EQ(prefs.waveTrackH, c.stored->second);
            EXPECT_TRUE(calls.contains(QStringLiteral("setTrackHeights(%1,%2)").arg(c.stored->first).arg(c.stored->second)));
        } else {
            EXPECT_EQ(prefs.filmTrackH, Prefs{}.filmTrackH);
            EXPECT_EQ(prefs.waveTrackH, Prefs{}.waveTrackH);
            // Joined into one string because contains() on a list compares whole entries, which
            // would miss a call with unexpected arguments.
            EXPECT_FALSE(calls.join(' ').contains("setTrackHeights"));
        }
    }
}

TEST_F(BootstrapTest, TrackHeightsAreSavedEvenWithoutAModel)
{
    // The recording model exists but is not attached, so the demo import and the pane height have
    // nothing to act on. The track heights are still written to the preferences.
    Bootstrap boot({{"TARNELL_SETTRACKS", "90x30"}, {"TARNELL_DEMO", "/a.mp4"}, {"TARNELL_PANEH", "300"}}, false);
    EXPECT_TRUE(boot.run().isEmpty());
    EXPECT_EQ(PrefsStore::shared().prefs().filmTrackH, 90);
    EXPECT_EQ(PrefsStore::shared().prefs().waveTrackH, 30);
}

TEST_F(BootstrapTest, PaneHeightTakesOnlyAPlainNumber)
{
    EXPECT_TRUE(Bootstrap({{"TARNELL_PANEH", "300"}}).run().contains("setTimelinePaneH(300)"));
    for (const char* refused : {" 300", "300 ", "tall", "", "inf"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(Bootstrap({{"TARNELL_PANEH", refused}}).run().join(' ').contains("setTimelinePaneH"));
    }
    // The preferences are not touched.
    EXPECT_EQ(PrefsStore::shared().prefs().timelinePaneH, Prefs{}.timelinePaneH);
}

TEST_F(BootstrapTest, WholePlayModeHookSwitchesAfterADelayWithoutSaving)
{
    Bootstrap whole({{"QUENBY_PLAYMODE", "whole"}});
    whole.run();
    // The delay ends between 1.19 s and 1.21 s; the false in the recorded call is the part that
    // stands for not saving.
    whole.scheduler.advance(1.19);
    EXPECT_TRUE(whole.model.take().isEmpty());
    whole.scheduler.advance(0.02);
    EXPECT_EQ(whole.model.take(), QStringList{"setPlayMode(whole,false)"});

    // Only the exact lower-case word switches. Three seconds is well past the delay, so a late
    // call would show up.
    for (const char* other : {"segment", "Whole", "1"}) {
        Bootstrap boot({{"QUENBY_PLAYMODE", other}});
        boot.run();
        boot.scheduler.advance(3);
        EXPECT_TRUE(boot.model.take().isEmpty()) << other;
    }
}

TEST_F(BootstrapTest, DelayedStepsSkipTheModelOnceItIsGone)
{
    Bootstrap boot({{"QUENBY_PLAYMODE", "whole"}, {"TARNELL_IMPORT", "/a.mp4"}});
    // Allocated by hand so that the test can end its life between the bootstrap and the delayed
    // steps.
    auto* shortLived = new RecordingShellModel;
    boot.delegate->state = shortLived;
    // Called directly, since run() would read the record of the model that was just replaced.
    boot.delegate->bootstrap();
    delete shortLived;
    boot.scheduler.advance(3); // would crash on a dangling model
    EXPECT_TRUE(boot.delegate->state.isNull());
}

} // namespace
