#include "services/UpdateChecker.h"

#include "system/Scheduler.h"
#include "store/StoreTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A manifest source that holds every request until the test answers it.
struct FakeSource {
    std::vector<UpdateChecker::Reply> pending;
    int calls = 0;

    UpdateChecker::ManifestSource source()
    {
        return [this](UpdateChecker::Reply reply) {
            ++calls;
            pending.push_back(std::move(reply));
        };
    }
    void answer(ManifestFetch fetch)
    {
        ASSERT_FALSE(pending.empty());
        UpdateChecker::Reply reply = std::move(pending.front());
        pending.erase(pending.begin());
        reply(std::move(fetch));
    }
};

// A checker running version 1.0 over private preferences, a hand-driven
// clock and the fake source.
struct CheckerRig {
    explicit CheckerRig(QProcessEnvironment environment = {}, bool fakeSource = true)
    {
        UpdateChecker::Setup setup;
        setup.prefs = prefs.get();
        setup.scheduler = &scheduler;
        setup.environment = environment;
        setup.runningVersion = QStringLiteral("1.0");
        if (fakeSource)
            setup.source = fake.source();
        checker = std::make_unique<UpdateChecker>(setup);
    }

    double now() const { return static_cast<double>(scheduler.clock().wallNow().toMSecsSinceEpoch()) / 1000.0; }

    // A check that ends with the given answer; true when `done` ran once.
    bool checkAnswered(bool manual, ManifestFetch fetch)
    {
        int doneCount = 0;
        checker->check(manual, [&doneCount] { ++doneCount; });
        fake.answer(std::move(fetch));
        return doneCount == 1;
    }

    DefaultsFolder defaults;
    std::unique_ptr<PrefsStore> prefs = defaults.makeStore();
    ManualScheduler scheduler{100.0};
    FakeSource fake;
    std::unique_ptr<UpdateChecker> checker;
};

UpdateManifest release(const char* version)
{
    return UpdateManifest{QString::fromUtf8(version), QStringLiteral("notes"), QStringLiteral("https://example.com/")};
}

struct DueCase {
    const char* name;
    bool checkUpdates;
    bool forced;
    std::optional<double> secondsSinceLastCheck; // none: never checked; negative: a stamp in the future
    int64_t failCount;
    bool due;
};

TEST(UpdateChecker, StartsAnAutomaticCheckOnlyWhenDue)
{
    const DueCase cases[] = {
        {"switched off, even when forced", false, true, std::nullopt, 0, false},
        {"never checked", true, false, std::nullopt, 0, true},
        {"forced just after a check", true, true, 10.0, 0, true},
        {"one day after a success", true, false, 86400.0, 0, true},
        {"just under a day after a success", true, false, 86399.0, 0, false},
        {"three hours after a success", true, false, 3.0 * 3600, 0, false},
        {"one failure: one hour", true, false, 3600.0, 1, true},
        {"one failure: not yet", true, false, 3599.0, 1, false},
        {"a negative count retries hourly", true, false, 3600.0, -1, true},
        {"two failures: two hours", true, false, 3.0 * 3600, 2, true},
        {"three failures: four hours", true, false, 3.0 * 3600, 3, false},
        {"many failures: capped at six hours", true, false, 21600.0, 1000, true},
        {"many failures: not before six hours", true, false, 21599.0, 1000, false},
        {"a stamp in the future waits for it", true, false, -100.0, 0, false},
    };
    for (const DueCase& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment;
        if (c.forced)
            environment.insert(UpdateChecker::forceVariable, QStringLiteral("1"));
        CheckerRig rig(environment);
        const double now = rig.now();
        rig.prefs->update([&](Prefs& prefs) {
            prefs.checkUpdates = c.checkUpdates;
            prefs.updateFailCount = c.failCount;
            if (c.secondsSinceLastCheck)
                prefs.lastUpdateCheck = now - *c.secondsSinceLastCheck;
        });
        rig.checker->checkIfDue();
        EXPECT_EQ(rig.fake.calls, 0) << "the caller never waits for the check";
        rig.scheduler.runDue();
        EXPECT_EQ(rig.fake.calls, c.due ? 1 : 0);
        if (rig.fake.calls == 1) {
            rig.fake.answer(ManifestFetch{release("2.0"), {}});
            EXPECT_FALSE(rig.checker->manualResult()) << "an automatic check reports nothing";
        }
    }
    // Only the exact text "1" forces.
    QProcessEnvironment almost;
    almost.insert(UpdateChecker::forceVariable, QStringLiteral("yes"));
    CheckerRig rig(almost);
    rig.prefs->update([&](Prefs& prefs) { prefs.lastUpdateCheck = rig.now(); });
    rig.checker->checkIfDue();
    rig.scheduler.runDue();
    EXPECT_EQ(rig.fake.calls, 0);
}

TEST(UpdateChecker, ManifestDecidesTheOfferAndResetsTheFailures)
{
    CheckerRig rig;
    rig.prefs->update([](Prefs& prefs) { prefs.updateFailCount = 3; });
    rig.scheduler.advance(5);

    ASSERT_TRUE(rig.checkAnswered(true, ManifestFetch{release("1.2"), {}}));
    EXPECT_EQ(rig.checker->available(), release("1.2"));
    EXPECT_EQ(rig.checker->manualResult(), QStringLiteral("发现新版本 1.2"));
    EXPECT_EQ(rig.prefs->prefs().updateFailCount, 0);
    EXPECT_EQ(rig.prefs->prefs().lastUpdateCheck, rig.now());
    EXPECT_FALSE(rig.checker->checking());

    // Equal (1.0.0) is not newer: the offer goes away.
    ASSERT_TRUE(rig.checkAnswered(true, ManifestFetch{release("1.0.0"), {}}));
    EXPECT_FALSE(rig.checker->available());
    EXPECT_EQ(rig.checker->manualResult(), QStringLiteral("已是最新版本（1.0）"));

    // A skipped version is not offered again; a later one is.
    rig.prefs->update([](Prefs& prefs) { prefs.skippedUpdateVersion = QStringLiteral("1.2"); });
    ASSERT_TRUE(rig.checkAnswered(true, ManifestFetch{release("1.2"), {}}));
    EXPECT_FALSE(rig.checker->available());
    ASSERT_TRUE(rig.checkAnswered(false, ManifestFetch{release("1.3"), {}}));
    EXPECT_EQ(rig.checker->available(), release("1.3"));
    EXPECT_EQ(rig.checker->manualResult(), QStringLiteral("已是最新版本（1.0）")) << "automatic checks leave it";
}

TEST(UpdateChecker, FailuresAreCountedAndReportedAndKeepTheOffer)
{
    CheckerRig rig;
    ASSERT_TRUE(rig.checkAnswered(false, ManifestFetch{release("2.0"), {}}));
    rig.scheduler.advance(60);

    const QStringList failures{QStringLiteral("服务器返回异常"), QStringLiteral("超时（8 秒）")};
    ASSERT_TRUE(rig.checkAnswered(true, ManifestFetch{std::nullopt, failures}));
    EXPECT_EQ(rig.checker->manualResult(), QStringLiteral("检查失败：超时（8 秒）"));
    EXPECT_EQ(rig.checker->lastError(), QStringLiteral("超时（8 秒）"));
    EXPECT_EQ(rig.prefs->prefs().updateFailCount, 2) << "one per address";
    EXPECT_EQ(rig.prefs->prefs().lastUpdateCheck, rig.now());
    EXPECT_EQ(rig.checker->available(), release("2.0")) << "a failed check leaves the offer";

    // A fallback address that succeeds after a failed one.
    ASSERT_TRUE(rig.checkAnswered(false, ManifestFetch{release("2.0"), {QStringLiteral("没有网络")}}));
    EXPECT_EQ(rig.prefs->prefs().updateFailCount, 0);
    EXPECT_EQ(rig.checker->lastError(), QStringLiteral("没有网络"));
}

TEST(UpdateChecker, WithoutAnAddressTheCheckFailsLaterAndCountsNothing)
{
    CheckerRig rig({}, false);
    const Prefs before = rig.prefs->prefs();
    int doneCount = 0;
    rig.checker->check(true, [&doneCount] { ++doneCount; });
    EXPECT_EQ(doneCount, 0) << "the check completes on a later turn of the loop";
    EXPECT_TRUE(rig.checker->checking());
    rig.scheduler.runDue();
    EXPECT_EQ(doneCount, 1);
    EXPECT_EQ(rig.checker->manualResult(), QStringLiteral("检查失败：未配置更新地址"));
    EXPECT_EQ(rig.prefs->prefs(), before) << "no address was tried";
}

TEST(UpdateChecker, OverlappingChecks)
{
    CheckerRig rig;
    std::vector<std::string> ended;
    rig.checker->check(false, [&] { ended.push_back("first"); });
    rig.checker->check(false, [&] { ended.push_back("automatic"); });
    EXPECT_EQ(ended, std::vector<std::string>{"automatic"}) << "an automatic check does not overlap";
    rig.checker->check(true, [&] { ended.push_back("manual"); });
    EXPECT_EQ(rig.fake.calls, 1) << "the manual check waits for the running one";
    rig.fake.answer(ManifestFetch{release("2.0"), {}});
    EXPECT_EQ(rig.fake.calls, 2);
    EXPECT_FALSE(rig.checker->manualResult());
    rig.fake.answer(ManifestFetch{release("2.0"), {}});
    EXPECT_EQ(ended, (std::vector<std::string>{"automatic", "first", "manual"}));
    EXPECT_EQ(rig.checker->manualResult(), QStringLiteral("发现新版本 2.0"));

    // A source that answers twice, or throws, ends the check once.
    rig.checker->setManifestSource([](UpdateChecker::Reply reply) {
        reply(ManifestFetch{std::nullopt, {QStringLiteral("a")}});
        reply(ManifestFetch{std::nullopt, {QStringLiteral("b")}});
    });
    int doneCount = 0;
    rig.checker->check(true, [&doneCount] { ++doneCount; });
    EXPECT_EQ(doneCount, 1);
    EXPECT_EQ(rig.checker->manualResult(), QStringLiteral("检查失败：a"));
    rig.checker->setManifestSource([](UpdateChecker::Reply) { throw std::runtime_error("boom"); });
    rig.checker->check(true, [&doneCount] { ++doneCount; });
    EXPECT_EQ(doneCount, 2);
    EXPECT_EQ(rig.checker->manualResult(), QStringLiteral("检查失败：boom"));
    EXPECT_FALSE(rig.checker->checking());
}

TEST(UpdateChecker, SkippingRemembersTheVersionAndClearsTheOffer)
{
    CheckerRig rig;
    int notices = 0;
    const QMetaObject::Connection watch = QObject::connect(rig.checker.get(), &UpdateChecker::availableWillChange,
                     [&notices](const std::optional<UpdateManifest>& next) {
                         ++notices;
                         EXPECT_FALSE(next);
                     });
    rig.checker->skipAvailableVersion();
    EXPECT_EQ(notices, 0) << "nothing on offer: nothing changes";
    EXPECT_FALSE(rig.prefs->prefs().skippedUpdateVersion);

    QObject::disconnect(watch);
    ASSERT_TRUE(rig.checkAnswered(false, ManifestFetch{release("1.5"), {}}));
    rig.checker->skipAvailableVersion();
    EXPECT_FALSE(rig.checker->available());
    EXPECT_EQ(rig.prefs->prefs().skippedUpdateVersion, QStringLiteral("1.5"));
    EXPECT_EQ(rig.defaults.storedPrefs()->skippedUpdateVersion, QStringLiteral("1.5")) << "saved";
}

} // namespace
