#include "app/AboutWindowController.h"
#include "app/AppDelegate.h"
#include "app/AppStateShellModel.h"
#include "app/DevHooks.h"
#include "app/HookActions.h"
#include "model/AppState.h"
#include "model/PlayheadStore.h"
#include "services/UpdateChecker.h"
#include "store/PrefsStore.h"
#include "support/QtPrinters.h"

#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A delegate over a real model on a manual clock, with the given environment.
class HookRig {
public:
    explicit HookRig(std::initializer_list<std::pair<const char*, const char*>> variables,
                     const char* gate = nullptr)
    {
        QProcessEnvironment environment;
        for (const auto& [name, value] : variables)
            environment.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        if (gate != nullptr)
            environment.insert(QStringLiteral("QUENBY_DEV"), QString::fromUtf8(gate));
        delegate = std::make_unique<AppDelegate>(scheduler, environment);
        delegate->state = new AppStateShellModel(state);
        PlayheadStore::shared().setValue(0);
    }

    // Writes down which hook acted when, as "what@seconds".
    void record()
    {
        auto note = [this](const char* what) {
            events.append(QString::fromLatin1(what) + u'@' + QString::number(scheduler.clock().now(), 'f', 1));
        };
        QObject::connect(&state, &AppState::hoveredHandleWillChange, &state, [note] { note("handle"); });
        QObject::connect(&state, &AppState::hoveredEdgeWillChange, &state, [note] { note("outEdge"); });
        QObject::connect(&state, &AppState::hoveringSidebarEdgeWillChange, &state, [note] { note("sidebar"); });
        QObject::connect(&state, &AppState::isDropTargetedWillChange, &state, [note] { note("drop"); });
        QObject::connect(&PlayheadStore::shared(), &PlayheadStore::valueWillChange, &state, [note] { note("seek"); });
    }

    ManualScheduler scheduler;
    AppState state{scheduler};
    std::unique_ptr<AppDelegate> delegate;
    QStringList events;
};

class DevHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No automatic update check: one started by a bootstrap here would
        // go online and still be running when a later test checks by hand.
        PrefsStore::shared().update([](Prefs& prefs) {
            prefs.restoreLastProject = false;
            prefs.checkUpdates = false;
        });
    }
    void TearDown() override { PrefsStore::shared().setPrefs(Prefs{}); }
};

// Installs a manifest source for one test and takes it away again however the
// test ends; the published version lives as long as the source.
class FakeManifest {
public:
    explicit FakeManifest(QString version) : published(std::make_shared<QString>(std::move(version)))
    {
        UpdateChecker::shared().setBuiltInAddresses(
            QList<QUrl>{QUrl(QStringLiteral("https://example.com/update/latest.json"))});
        UpdateChecker::shared().setManifestSource([published = published](const QUrl&, UpdateChecker::Reply reply) {
            reply(ManifestAnswer{UpdateManifest{*published, QStringLiteral("notes"), QStringLiteral("https://example.com/")}, {}});
        });
    }
    ~FakeManifest()
    {
        UpdateChecker::shared().setManifestSource({});
        UpdateChecker::shared().setBuiltInAddresses(std::nullopt);
    }
    FakeManifest(const FakeManifest&) = delete;
    FakeManifest& operator=(const FakeManifest&) = delete;

    std::shared_ptr<QString> published;
};

TEST_F(DevHooksTest, BootstrapArmsTheHooksOnlyBehindTheExactGate)
{
    {
        HookRig rig({{"TARNELL_HOVER", "-1"}, {"TARNELL_ZOOM", "500"}}, "1");
        rig.delegate->bootstrap();
        rig.scheduler.advance(2.99);
        EXPECT_EQ(rig.state.timelineZoom, 1.0);
        rig.scheduler.advance(0.01);
        // Stored as it is, above the zoom limit, with the fixed start.
        EXPECT_EQ(rig.state.timelineZoom, 500.0);
        EXPECT_EQ(rig.state.timelineStart, 2.0);
        EXPECT_EQ(rig.state.hoveredHandle(), 0);
        rig.scheduler.advance(0.5);
        EXPECT_EQ(rig.state.hoveredHandle(), -1);
    }
    const char* closedGates[] = {nullptr, "true", "1 ", "01", "", "2"};
    for (const char* gate : closedGates) {
        SCOPED_TRACE(gate != nullptr ? gate : "(unset)");
        HookRig rig({{"TARNELL_HOVER", "-1"}, {"TARNELL_ZOOM", "500"}, {"TARNELL_SHOWDROP", "1"}}, gate);
        rig.delegate->bootstrap();
        rig.scheduler.advance(10);
        EXPECT_EQ(rig.state.timelineZoom, 1.0);
        EXPECT_EQ(rig.state.hoveredHandle(), 0);
        EXPECT_FALSE(rig.state.isDropTargeted());
    }
}

TEST_F(DevHooksTest, CallsRunAtTheirDeadlinesAndInTableOrderOnTies)
{
    // Listed in another order than the table's.
    HookRig rig({{"TARNELL_HOVEREDGE", "1"},
                 {"TARNELL_HOVERSHOT", "1"},
                 {"TARNELL_HOVER", "4"},
                 {"TARNELL_SEEK", "3"},
                 {"TARNELL_SHOWDROP", "1"},
                 {"TARNELL_SELECTALL", "1"}});
    rig.record();
    devhooks::dispatch(*rig.delegate);
    EXPECT_TRUE(rig.events.isEmpty()) << "nothing runs during the dispatch";
    rig.scheduler.advance(10);
    QStringList expected{"drop@1.5", "seek@3.0"};
    // The hovered edge is set thirty times, every tenth of a second from 3.0 s;
    // at 3.5 s the handle (earlier in the table) goes first, the sidebar last.
    for (int i = 0; i < 30; ++i) {
        if (i == 5)
            expected.append("handle@3.5");
        expected.append(QStringLiteral("outEdge@%1").arg(3.0 + 0.1 * i, 0, 'f', 1));
        if (i == 5)
            expected.append("sidebar@3.5");
    }
    EXPECT_EQ(rig.events, expected);
    EXPECT_EQ(rig.state.hoveredHandle(), 4);
    EXPECT_EQ(rig.state.hoveredEdge(), (EdgeKey{0, false}));
    EXPECT_EQ(rig.state.playhead(), 3.0);
}

TEST_F(DevHooksTest, PrintingHooksWriteTheirLinesWithOrWithoutTheModel)
{
    HookRig rig({{"QUENBY_SET_PLAYHEAD", "2.5"}, {"TARNELL_SETZOOM", "4"}, {"TARNELL_STATEDBG", "1"}});
    devhooks::dispatch(*rig.delegate);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    rig.scheduler.advance(2.0);
    const std::string withModel = testing::internal::GetCapturedStdout();
    const std::string stateLines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(withModel, "SETPLAYHEAD t=2.5\n");
    EXPECT_EQ(rig.state.playhead(), 2.5);
    EXPECT_EQ(stateLines, "STATE playhead=0.000 start=0.000 zoom=1.00 slider=0.000 maxZoom=200\n"
                          "STATE playhead=2.500 start=0.000 zoom=1.00 slider=0.000 maxZoom=200\n");

    // Without a source the zoom operation leaves the zoom as it is.
    testing::internal::CaptureStderr();
    rig.scheduler.advance(0.5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SETZOOM zoom=1.0\n");

    // Once the model is gone: the playhead line still comes, the zoom line
    // says so, the state ticker falls silent.
    HookRig gone({{"QUENBY_SET_PLAYHEAD", "7"}, {"TARNELL_SETZOOM", "4"}, {"TARNELL_STATEDBG", "1"}});
    devhooks::dispatch(*gone.delegate);
    gone.delegate->state = nullptr;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    gone.scheduler.advance(3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SETPLAYHEAD t=7.0\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SETZOOM zoom=-1.0\n");
}

TEST_F(DevHooksTest, SelfTestsGetTheDelegatesModelSchedulerAndEnvironment)
{
    HookRig rig({{"TARNELL_DUMP", "1"}});
    const selftests::Harness harness = devhooks::selfTestHarness(*rig.delegate);
    EXPECT_EQ(harness.model(), &rig.state);
    EXPECT_EQ(harness.scheduler, &rig.scheduler);
    EXPECT_EQ(harness.context, rig.delegate.get());
    EXPECT_EQ(harness.environment, rig.delegate->environment());
    ASSERT_TRUE(harness.out && harness.err && harness.terminate);
    rig.delegate->state = nullptr;
    EXPECT_EQ(harness.model(), nullptr);
    rig.delegate.reset();
    EXPECT_EQ(harness.model(), nullptr);
}

TEST_F(DevHooksTest, AboutAndUpdateAlertHooksShowTheirWindows)
{
    QWidget mainWindow;
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    ASSERT_FALSE(UpdateChecker::shared().checking()) << "a check of an earlier test is still running";
    FakeManifest manifest(QStringLiteral("99.0"));
    auto alert = [&mainWindow] { return mainWindow.findChild<QMessageBox*>(QStringLiteral("updateAlert")); };

    HookRig rig({{"TARNELL_ABOUT", "1"}, {"QUENBY_UPDATE_ALERT", "1"}});
    devhooks::dispatch(*rig.delegate);
    rig.scheduler.advance(0.29);
    EXPECT_EQ(alert(), nullptr);
    rig.scheduler.advance(0.01);
    ASSERT_NE(alert(), nullptr) << "the offer follows the check by 0.3 s";
    EXPECT_EQ(UpdateChecker::shared().manualResult(), QStringLiteral("发现新版本 99.0"));
    // Made once per process: a test before may have shown and hidden it.
    auto aboutShown = [] {
        const QWidget* about = AboutWindowController::shared().window;
        return about != nullptr && about->isVisible();
    };
    EXPECT_FALSE(aboutShown());
    rig.scheduler.advance(0.7);
    ASSERT_TRUE(aboutShown());
    delete alert();
    // Closed again, so that later tests in this process see no stray window.
    AboutWindowController::shared().window->hide();

    // Nothing newer published, from a fresh start (no offer, nothing seen:
    // below 99.0 the manifest would be a replay): no alert, and the program
    // keeps running.
    UpdateChecker::shared().skipAvailableVersion();
    PrefsStore::shared().setPrefs(Prefs{});
    *manifest.published = QStringLiteral("0.0.1");
    HookRig nothingNew({{"QUENBY_UPDATE_ALERT", "1"}});
    devhooks::dispatch(*nothingNew.delegate);
    nothingNew.scheduler.advance(2);
    EXPECT_EQ(alert(), nullptr);
}

} // namespace
