#include "services/UpdateChecker.h"

#include "system/Scheduler.h"
#include "store/StoreTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A manifest source that holds every request until the test answers it.
struct FakeSource {
    std::vector<std::pair<QUrl, UpdateChecker::Reply>> pending;
    QList<QUrl> asked;
    int calls = 0;

    UpdateChecker::ManifestSource source()
    {
        return [this](const QUrl& address, UpdateChecker::Reply reply) {
            ++calls;
            asked.append(address);
            pending.emplace_back(address, std::move(reply));
        };
    }
    void answer(ManifestAnswer answer)
    {
        ASSERT_FALSE(pending.empty());
        UpdateChecker::Reply reply = std::move(pending.front().second);
        pending.erase(pending.begin());
        reply(std::move(answer));
    }
    void fail(const char* text) { answer(ManifestAnswer{std::nullopt, QString::fromUtf8(text)}); }
};

const QUrl kPrimary(QStringLiteral("https://primary.example/update/latest.json"));
const QUrl kMirror(QStringLiteral("https://mirror.example/update/latest.json"));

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
        setup.builtInAddresses = QList<QUrl>{kPrimary, kMirror};
        if (fakeSource)
            setup.source = fake.source();
        checker = std::make_unique<UpdateChecker>(setup);
    }

    double now() const { return static_cast<double>(scheduler.clock().wallNow().toMSecsSinceEpoch()) / 1000.0; }

    // A check whose addresses answer in turn; true when `done` ran once.
    bool checkAnswered(bool manual, std::vector<ManifestAnswer> answers)
    {
        int doneCount = 0;
        checker->check(manual, [&doneCount] { ++doneCount; });
        for (ManifestAnswer& answer : answers)
            fake.answer(std::move(answer));
        return doneCount == 1 && fake.pending.empty();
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

ManifestAnswer offer(const char* version)
{
    return ManifestAnswer{release(version), QString()};
}

ManifestAnswer failure(const char* text)
{
    return ManifestAnswer{std::nullopt, QString::fromUtf8(text)};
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
        {"23 hours after a success", true, false, 23.0 * 3600, 0, false},
        {"one failure: one hour", true, false, 3600.0, 1, true},
        {"one failure: not yet", true, false, 3599.0, 1, false},
        {"a negative count retries hourly", true, false, 3600.0, -1, true},
        {"two failures: two hours", true, false, 3.0 * 3600, 2, true},
        {"three failures: four hours", true, false, 3.0 * 3600, 3, false},
        {"many failures: capped at six hours", true, false, 21600.0, 1000, true},
        {"many failures: not before six hours", true, false, 21599.0, 1000, false},
        {"a stamp in the future is due (the clock was set back)", true, false, -100.0, 0, true},
        {"a stamp far in the future is due too", true, false, -30.0 * 86400, 2, true},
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
            rig.fake.answer(offer("2.0"));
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

    ASSERT_TRUE(rig.checkAnswered(true, {offer("1.2")}));
    EXPECT_EQ(rig.fake.asked, QList<QUrl>{kPrimary}) << "the first manifest ends the walk";
    EXPECT_EQ(rig.checker->available(), release("1.2"));
    EXPECT_EQ(rig.checker->manualResult(), QStringLiteral("发现新版本 1.2"));
    EXPECT_EQ(rig.prefs->prefs().updateFailCount, 0);
    EXPECT_EQ(rig.prefs->prefs().lastUpdateCheck, rig.now());
    EXPECT_EQ(rig.prefs->prefs().highestSeenVersion, QStringLiteral("1.2"));
    EXPECT_FALSE(rig.checker->checking());

    // A skipped version is not offered again, and the offer goes away; a
    // later one is offered.
    rig.prefs->update([](Prefs& prefs) { prefs.skippedUpdateVersion = QStringLiteral("1.2"); });
    ASSERT_TRUE(rig.checkAnswered(true, {offer("1.2")}));
    EXPECT_FALSE(rig.checker->available());
    EXPECT_EQ(rig.checker->manualResult(), QStringLiteral("已是最新版本（1.0）"));
    ASSERT_TRUE(rig.checkAnswered(false, {offer("1.3")}));
    EXPECT_EQ(rig.checker->available(), release("1.3"));
    EXPECT_EQ(rig.checker->manualResult(), QStringLiteral("已是最新版本（1.0）")) << "automatic checks leave it";
}

TEST(UpdateChecker, AManifestEqualToOursIsUpToDate)
{
    // 1.0.0 is 1.0: not newer, and nothing higher was seen.
    CheckerRig rig;
    ASSERT_TRUE(rig.checkAnswered(true, {offer("1.0.0")}));
    EXPECT_FALSE(rig.checker->available());
    EXPECT_EQ(rig.checker->manualResult(), QStringLiteral("已是最新版本（1.0）"));
    EXPECT_FALSE(rig.checker->lastError());
}

TEST(UpdateChecker, FailuresAreCountedAndReportedAndKeepTheOffer)
{
    CheckerRig rig;
    ASSERT_TRUE(rig.checkAnswered(false, {offer("2.0")}));
    rig.scheduler.advance(60);

    ASSERT_TRUE(rig.checkAnswered(true, {failure("服务器返回异常"), failure("超时（8 秒）")}));
    EXPECT_EQ(rig.fake.asked, (QList<QUrl>{kPrimary, kPrimary, kMirror}));
    EXPECT_EQ(rig.checker->manualResult(), QStringLiteral("检查失败：超时（8 秒）"));
    EXPECT_EQ(rig.checker->lastError(), QStringLiteral("超时（8 秒）"));
    EXPECT_EQ(rig.prefs->prefs().updateFailCount, 2) << "one per address";
    EXPECT_EQ(rig.prefs->prefs().lastUpdateCheck, rig.now());
    EXPECT_EQ(rig.checker->available(), release("2.0")) << "a failed check leaves the offer";

    // The mirror answers after the primary failed: the failure is over.
    ASSERT_TRUE(rig.checkAnswered(false, {failure("没有网络"), offer("2.0")}));
    EXPECT_EQ(rig.prefs->prefs().updateFailCount, 0);
    EXPECT_FALSE(rig.checker->lastError()) << "a success clears the earlier address's failure";
}

TEST(UpdateChecker, AReplayIsJudgedPerAddress)
{
    // Running 1.0, 1.5 already seen: a 1.2 manifest is a replay.
    CheckerRig rig;
    rig.prefs->update([](Prefs& prefs) { prefs.highestSeenVersion = QStringLiteral("1.5"); });
    ASSERT_TRUE(rig.checkAnswered(true, {offer("1.2"), offer("1.6")}));
    EXPECT_EQ(rig.fake.asked, (QList<QUrl>{kPrimary, kMirror})) << "a replay on the primary goes on to the mirror";
    EXPECT_EQ(rig.checker->available(), release("1.6"));
    EXPECT_EQ(rig.checker->manualResult(), QStringLiteral("发现新版本 1.6"));
    EXPECT_EQ(rig.prefs->prefs().highestSeenVersion, QStringLiteral("1.6"));
    EXPECT_EQ(rig.prefs->prefs().updateFailCount, 0);

    // Replays at both addresses: counted twice, reported as a bad manifest.
    CheckerRig both;
    both.prefs->update([](Prefs& prefs) { prefs.highestSeenVersion = QStringLiteral("1.5"); });
    ASSERT_TRUE(both.checkAnswered(true, {offer("1.2"), offer("1.3")}));
    EXPECT_FALSE(both.checker->available());
    EXPECT_EQ(both.checker->lastError(), UpdateChecker::replayText);
    EXPECT_EQ(both.checker->manualResult(), QStringLiteral("检查失败：清单版本异常"));
    EXPECT_EQ(both.prefs->prefs().updateFailCount, 2);
    EXPECT_EQ(both.prefs->prefs().highestSeenVersion, QStringLiteral("1.5"));

    // A manifest below the version seen is a replay even when it is not
    // newer than ours: it never says "up to date", resets nothing and
    // leaves the offer on screen.
    CheckerRig older;
    ASSERT_TRUE(older.checkAnswered(false, {offer("1.5")}));
    older.prefs->update([](Prefs& prefs) { prefs.updateFailCount = 1; });
    ASSERT_TRUE(older.checkAnswered(true, {offer("0.9"), offer("1.0")}));
    EXPECT_EQ(older.fake.asked, (QList<QUrl>{kPrimary, kPrimary, kMirror}));
    EXPECT_EQ(older.checker->available(), release("1.5"));
    EXPECT_FALSE(older.checker->manualResult()) << "the offer standing is what the caller shows";
    EXPECT_EQ(older.checker->lastError(), UpdateChecker::replayText);
    EXPECT_EQ(older.prefs->prefs().updateFailCount, 3);
    EXPECT_EQ(older.prefs->prefs().highestSeenVersion, QStringLiteral("1.5"));
    // Without an offer the manual check says the manifest was wrong; a
    // mirror with the release seen is taken.
    older.checker->skipAvailableVersion();
    ASSERT_TRUE(older.checkAnswered(true, {offer("1.0"), offer("0.9")}));
    EXPECT_EQ(older.checker->manualResult(), QStringLiteral("检查失败：清单版本异常"));
    ASSERT_TRUE(older.checkAnswered(true, {offer("0.9"), offer("1.5")}));
    EXPECT_EQ(older.checker->manualResult(), QStringLiteral("已是最新版本（1.0）")) << "1.5 is skipped";
    EXPECT_EQ(older.prefs->prefs().updateFailCount, 0);

    // Running 2.0, 1.0 seen, manifest 1.5: no offer, but 1.5 is now the floor.
    CheckerRig ahead;
    ahead.checker = std::make_unique<UpdateChecker>([&] {
        UpdateChecker::Setup setup;
        setup.prefs = ahead.prefs.get();
        setup.scheduler = &ahead.scheduler;
        setup.environment = QProcessEnvironment();
        setup.runningVersion = QStringLiteral("2.0");
        setup.builtInAddresses = QList<QUrl>{kPrimary};
        setup.source = ahead.fake.source();
        return setup;
    }());
    ahead.prefs->update([](Prefs& prefs) { prefs.highestSeenVersion = QStringLiteral("1.0"); });
    ASSERT_TRUE(ahead.checkAnswered(true, {offer("1.5")}));
    EXPECT_FALSE(ahead.checker->available());
    EXPECT_EQ(ahead.prefs->prefs().highestSeenVersion, QStringLiteral("1.5"));
}

TEST(UpdateChecker, TheFloorVariableCountsOnlyInADevelopmentRun)
{
    struct Case {
        const char* name;
        bool development;
        std::optional<const char*> floor;
        bool replay;
    };
    const Case cases[] = {
        {"a high floor in a development run", true, "9.9", true},
        {"an empty floor is the lowest", true, "", false},
        {"outside a development run the variable is ignored", false, "9.9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment;
        if (c.development)
            environment.insert(QStringLiteral("QUENBY_DEV"), QStringLiteral("1"));
        if (c.floor)
            environment.insert(UpdateChecker::floorVariable, QString::fromUtf8(*c.floor));
        CheckerRig rig(environment);
        rig.checker->check(true);
        rig.fake.answer(offer("1.2"));
        if (c.replay)
            rig.fake.answer(offer("1.2"));
        EXPECT_EQ(rig.checker->available().has_value(), !c.replay);
        EXPECT_EQ(rig.checker->lastError(), c.replay ? std::optional(UpdateChecker::replayText) : std::nullopt);
    }
}

TEST(UpdateChecker, WithoutAnAddressTheCheckFailsLaterAndCountsNothing)
{
    CheckerRig rig;
    rig.checker->setBuiltInAddresses(QList<QUrl>{});
    const Prefs before = rig.prefs->prefs();
    int doneCount = 0;
    rig.checker->check(true, [&doneCount] { ++doneCount; });
    EXPECT_EQ(doneCount, 0) << "the check completes on a later turn of the loop";
    EXPECT_TRUE(rig.checker->checking());
    rig.scheduler.runDue();
    EXPECT_EQ(doneCount, 1);
    EXPECT_EQ(rig.fake.calls, 0);
    EXPECT_EQ(rig.checker->manualResult(), QStringLiteral("检查失败：未配置更新地址"));
    EXPECT_EQ(rig.prefs->prefs(), before) << "no address was tried";
}

TEST(UpdateChecker, WithoutARunningVersionAManualCheckSaysItFailed)
{
    DefaultsFolder defaults;
    std::unique_ptr<PrefsStore> prefs = defaults.makeStore();
    ManualScheduler scheduler;
    FakeSource fake;
    UpdateChecker::Setup setup;
    setup.prefs = prefs.get();
    setup.scheduler = &scheduler;
    setup.environment = QProcessEnvironment();
    setup.runningVersion = QString();
    setup.builtInAddresses = QList<QUrl>{kPrimary};
    setup.source = fake.source();
    UpdateChecker checker(setup);
    const Prefs before = prefs->prefs();
    int doneCount = 0;
    checker.check(true, [&doneCount] { ++doneCount; });
    EXPECT_EQ(doneCount, 1);
    EXPECT_EQ(fake.calls, 0);
    EXPECT_EQ(checker.manualResult(), QStringLiteral("检查失败：无法读取当前版本"))
        << "never the caller's fallback 'up to date'";
    EXPECT_FALSE(checker.checking());
    EXPECT_EQ(prefs->prefs(), before);
}

TEST(UpdateChecker, OverlappingChecks)
{
    CheckerRig rig;
    rig.checker->setBuiltInAddresses(QList<QUrl>{kPrimary});
    std::vector<std::string> ended;
    rig.checker->check(false, [&] { ended.push_back("first"); });
    rig.checker->check(false, [&] { ended.push_back("automatic"); });
    EXPECT_EQ(ended, std::vector<std::string>{"automatic"}) << "an automatic check does not overlap";
    rig.checker->check(true, [&] { ended.push_back("manual"); });
    EXPECT_EQ(rig.fake.calls, 1) << "the manual check waits for the running one";
    rig.fake.answer(offer("2.0"));
    EXPECT_EQ(rig.fake.calls, 2);
    EXPECT_FALSE(rig.checker->manualResult());
    rig.fake.answer(offer("2.0"));
    EXPECT_EQ(ended, (std::vector<std::string>{"automatic", "first", "manual"}));
    EXPECT_EQ(rig.checker->manualResult(), QStringLiteral("发现新版本 2.0"));

    // A source that answers twice, or throws, ends the check once.
    rig.checker->setManifestSource([](const QUrl&, UpdateChecker::Reply reply) {
        reply(failure("a"));
        reply(failure("b"));
    });
    int doneCount = 0;
    rig.checker->check(true, [&doneCount] { ++doneCount; });
    EXPECT_EQ(doneCount, 1);
    EXPECT_EQ(rig.checker->manualResult(), QStringLiteral("检查失败：a"));
    rig.checker->setManifestSource([](const QUrl&, UpdateChecker::Reply) { throw std::runtime_error("boom"); });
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
    ASSERT_TRUE(rig.checkAnswered(false, {offer("1.5")}));
    rig.checker->skipAvailableVersion();
    EXPECT_FALSE(rig.checker->available());
    EXPECT_EQ(rig.prefs->prefs().skippedUpdateVersion, QStringLiteral("1.5"));
    EXPECT_EQ(rig.defaults.storedPrefs()->skippedUpdateVersion, QStringLiteral("1.5")) << "saved";
}

// A build without addresses never goes online by itself: the base
// variable steers the launch check only in a development run, while a check
// the user asks for follows it.
TEST(UpdateChecker, TheLaunchCheckFollowsTheBaseVariableOnlyInADevelopmentRun)
{
    const QUrl base(QStringLiteral("https://h.example/beta/latest.json"));
    struct Case {
        const char* name;
        bool development;
        bool manual;
        QList<QUrl> asked;
    };
    const Case cases[] = {
        {"launch check", false, false, {}},
        {"launch check in a development run", true, false, {base}},
        {"manual check", false, true, {base}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment;
        environment.insert(UpdateChecker::baseVariable, QStringLiteral("https://h.example/beta"));
        if (c.development)
            environment.insert(QStringLiteral("QUENBY_DEV"), QStringLiteral("1"));
        CheckerRig rig(environment);
        rig.checker->setBuiltInAddresses(QList<QUrl>{});
        if (c.manual) {
            rig.checker->check(true);
        } else {
            rig.checker->checkIfDue();
            rig.scheduler.runDue();
        }
        rig.scheduler.runDue();
        EXPECT_EQ(rig.fake.asked, c.asked);
        if (c.asked.isEmpty()) {
            EXPECT_EQ(rig.checker->lastError(), UpdateChecker::noAddressText);
        } else {
            rig.fake.answer(offer("1.2"));
            EXPECT_EQ(rig.checker->available(), release("1.2"));
        }
    }
}

TEST(UpdateChecker, ManifestAddresses)
{
    const QList<QUrl> builtIn{kPrimary, kMirror};
    struct Case {
        const char* name;
        std::optional<const char*> base;
        bool development;
        QList<QUrl> expected;
    };
    const Case cases[] = {
        {"the build's two by default", std::nullopt, false, builtIn},
        {"an https folder", "https://h.example/beta", false, {QUrl("https://h.example/beta/latest.json")}},
        {"an https folder with its slash", "https://h.example/beta/", false, {QUrl("https://h.example/beta/latest.json")}},
        {"plain http outside a development run is ignored", "http://127.0.0.1:8080", false, builtIn},
        {"plain http in a development run", "http://127.0.0.1:8080", true, {QUrl("http://127.0.0.1:8080/latest.json")}},
        {"a file folder in a development run", "file:///tmp/u", true, {QUrl("file:///tmp/u/latest.json")}},
        {"not an address", "::nothing", true, builtIn},
        {"empty", "", true, builtIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment;
        if (c.base)
            environment.insert(UpdateChecker::baseVariable, QString::fromUtf8(*c.base));
        if (c.development)
            environment.insert(QStringLiteral("QUENBY_DEV"), QStringLiteral("1"));
        EXPECT_EQ(UpdateChecker::manifestURLs(environment, builtIn), c.expected);
    }
    EXPECT_EQ(UpdateChecker::signatureURL(QUrl("https://h.example/update/latest.json?x=1")),
              QUrl("https://h.example/update/latest.sig?x=1"));
}

} // namespace
