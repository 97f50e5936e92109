#include "services/UpdateChecker.h"

#include "services/NetworkManifestSource.h"
#include "services/UpdateBuildValues.h"
#include "services/UpdateVerifier.h"
#include "services/UpdateVersion.h"
#include "store/PrefsStore.h"
#include "system/Scheduler.h"

#include <QPointer>
#include <algorithm>
#include <exception>

namespace {

constexpr double kDailySeconds = 86400.0;
constexpr double kHourSeconds = 3600.0;
constexpr double kLongestRetrySeconds = 21600.0;

bool isDevelopmentRun(const QProcessEnvironment& environment)
{
    return environment.value(QStringLiteral("QUENBY_DEV")) == QStringLiteral("1");
}

} // namespace

// One check on its way over the addresses.
struct UpdateChecker::Run {
    bool manual = false;
    std::function<void()> done;
    QProcessEnvironment environment;
    QList<QUrl> addresses;
    // The failure that ended the walk was a replay.
    bool lastFailureWasReplay = false;
};

UpdateChecker::UpdateChecker() : UpdateChecker(Setup{}) {}

UpdateChecker::UpdateChecker(Setup setup, QObject* parent)
    : QObject(parent),
      prefs_(setup.prefs != nullptr ? *setup.prefs : PrefsStore::shared()),
      scheduler_(setup.scheduler != nullptr ? *setup.scheduler : Scheduler::main()),
      environment_(std::move(setup.environment)),
      runningVersion_(setup.runningVersion.value_or(QStringLiteral(VELMORA_VERSION))),
      builtInAddresses_(std::move(setup.builtInAddresses)),
      source_(setup.source ? std::move(setup.source) : networkSource())
{
}

UpdateChecker::~UpdateChecker() = default;

UpdateChecker& UpdateChecker::shared()
{
    static UpdateChecker* checker = new UpdateChecker; // lives for the process
    return *checker;
}

UpdateChecker::ManifestSource UpdateChecker::networkSource()
{
    return [this](const QUrl& address, Reply reply) {
        auto* network = findChild<NetworkManifestSource*>(QString(), Qt::FindDirectChildrenOnly);
        if (network == nullptr)
            network = new NetworkManifestSource(this);
        network->fetch(address, UpdateVerifier::forEnvironment(environment()), std::move(reply));
    };
}

void UpdateChecker::setManifestSource(ManifestSource source)
{
    source_ = source ? std::move(source) : networkSource();
}

void UpdateChecker::setBuiltInAddresses(std::optional<QList<QUrl>> addresses)
{
    builtInAddresses_ = std::move(addresses);
}

QProcessEnvironment UpdateChecker::environment() const
{
    return environment_.value_or(QProcessEnvironment::systemEnvironment());
}

double UpdateChecker::retryIntervalSeconds(int64_t failCount)
{
    if (failCount == 0)
        return kDailySeconds;
    const int64_t doublings = std::max<int64_t>(failCount, 1) - 1;
    if (doublings >= 3) // eight hours and beyond are past the cap
        return kLongestRetrySeconds;
    return std::min(kHourSeconds * static_cast<double>(int64_t{1} << doublings), kLongestRetrySeconds);
}

bool UpdateChecker::isDue(const Prefs& prefs, double nowSeconds, bool forced)
{
    if (!prefs.checkUpdates)
        return false;
    if (forced || !prefs.lastUpdateCheck)
        return true;
    const double elapsed = nowSeconds - *prefs.lastUpdateCheck;
    return elapsed < 0 || elapsed >= retryIntervalSeconds(prefs.updateFailCount);
}

void UpdateChecker::checkIfDue()
{
    const bool forced = environment().value(forceVariable) == QStringLiteral("1");
    if (!isDue(prefs_.prefs(), nowSeconds(), forced))
        return;
    scheduler_.after(0, this, [this] { check(false); });
}

void UpdateChecker::check(bool manual, std::function<void()> done)
{
    if (checking_) {
        if (!manual) {
            if (done)
                done();
            return;
        }
        waitingManual_.push_back(std::move(done));
        return;
    }
    start(manual, std::move(done));
}

void UpdateChecker::start(bool manual, std::function<void()> done)
{
    checking_ = true;
    setLastError(std::nullopt);
    if (manual)
        setManualResult(std::nullopt);
    if (runningVersion_.isEmpty()) {
        // Without our own version nothing can be compared; say so rather
        // than let the caller report "up to date".
        setLastError(noVersionText);
        if (manual)
            setManualResult(QStringLiteral("检查失败：") + noVersionText);
        finish(std::move(done));
        return;
    }
    auto run = std::make_shared<Run>();
    run->manual = manual;
    run->done = std::move(done);
    run->environment = environment();
    // The launch check goes where the build points, never where a variable
    // left in the environment does: a build without addresses stays off the
    // network unless the user asks, or a development run does.
    QProcessEnvironment addressEnvironment = run->environment;
    if (!manual && !isDevelopmentRun(addressEnvironment))
        addressEnvironment.remove(baseVariable);
    run->addresses = manifestURLs(addressEnvironment, builtInAddresses_.value_or(updatebuild::manifestAddresses()));
    if (run->addresses.isEmpty()) {
        // No address was tried: nothing to count. Answered on a later turn
        // of the loop, as a fetch would be.
        scheduler_.after(0, this, [this, run] {
            setLastError(noAddressText);
            if (run->manual)
                setManualResult(QStringLiteral("检查失败：") + noAddressText);
            finish(std::move(run->done));
        });
        return;
    }
    tryAddress(run, 0);
}

void UpdateChecker::tryAddress(const std::shared_ptr<Run>& run, qsizetype index)
{
    if (index >= run->addresses.size()) {
        allFailed(run);
        return;
    }
    auto replied = std::make_shared<bool>(false);
    QPointer<UpdateChecker> self(this);
    Reply reply = [self, run, index, replied](ManifestAnswer answer) {
        if (self == nullptr || *replied)
            return;
        *replied = true;
        self->answered(run, index, answer);
    };
    try {
        source_(run->addresses[index], reply);
    } catch (const std::exception& error) {
        reply(ManifestAnswer{std::nullopt, QString::fromLocal8Bit(error.what())});
    } catch (...) {
        reply(ManifestAnswer{std::nullopt, QStringLiteral("未知错误")});
    }
}

void UpdateChecker::answered(const std::shared_ptr<Run>& run, qsizetype index, const ManifestAnswer& answer)
{
    run->lastFailureWasReplay = false;
    if (!answer.manifest) {
        recordFailure(answer.failure);
        tryAddress(run, index + 1);
        return;
    }
    if (!accept(*run, *answer.manifest)) {
        // A replay at one address says nothing of the next: a stale mirror
        // must not keep the primary's answer from us, nor the other way.
        recordFailure(replayText);
        run->lastFailureWasReplay = true;
        tryAddress(run, index + 1);
        return;
    }
    const UpdateManifest& manifest = *answer.manifest;
    recordSuccess();
    const std::optional<QString> skipped = prefs_.prefs().skippedUpdateVersion;
    if (UpdateVersion::isNewer(manifest.version, runningVersion_) && skipped != manifest.version) {
        setAvailable(manifest);
        if (run->manual)
            setManualResult(QStringLiteral("发现新版本 ") + manifest.version);
    } else {
        setAvailable(std::nullopt);
        if (run->manual)
            setManualResult(QStringLiteral("已是最新版本（") + runningVersion_ + QStringLiteral("）"));
    }
    finish(std::move(run->done));
}

bool UpdateChecker::accept(const Run& run, const UpdateManifest& manifest)
{
    // The floor is the highest version already seen; the variable may lower
    // or raise it only in a development run.
    std::optional<QString> seen = prefs_.prefs().highestSeenVersion;
    if (isDevelopmentRun(run.environment) && run.environment.contains(floorVariable))
        seen = run.environment.value(floorVariable);
    // A signed manifest below it is an old file served again, newer than
    // ours or not: taken as current, an older one would say "up to date",
    // reset the failures and take the offer away, so that whoever keeps an
    // old signed manifest could hide every release from then on.
    if (seen && UpdateVersion::isNewer(*seen, manifest.version))
        return false;
    const bool newerThanOurs = UpdateVersion::isNewer(manifest.version, runningVersion_);
    if (newerThanOurs || UpdateVersion::isNewer(manifest.version, seen.value_or(runningVersion_)))
        prefs_.update([&manifest](Prefs& prefs) { prefs.highestSeenVersion = manifest.version; });
    return true;
}

void UpdateChecker::allFailed(const std::shared_ptr<Run>& run)
{
    if (run->manual) {
        if (run->lastFailureWasReplay) {
            // An offer still standing is what the caller shows instead.
            if (!available_)
                setManualResult(QStringLiteral("检查失败：清单版本异常"));
        } else {
            setManualResult(QStringLiteral("检查失败：") + lastError_.value_or(QString()));
        }
    }
    finish(std::move(run->done));
}

void UpdateChecker::finish(std::function<void()> done)
{
    checking_ = false;
    if (done)
        done();
    if (!checking_ && !waitingManual_.empty()) {
        std::function<void()> next = std::move(waitingManual_.front());
        waitingManual_.erase(waitingManual_.begin());
        start(true, std::move(next));
    }
}

void UpdateChecker::recordFailure(const QString& text)
{
    setLastError(text);
    prefs_.update([](Prefs& prefs) { prefs.updateFailCount += 1; });
    const double now = nowSeconds();
    prefs_.update([now](Prefs& prefs) { prefs.lastUpdateCheck = now; });
}

void UpdateChecker::recordSuccess()
{
    // A failed address before this one is no longer news.
    setLastError(std::nullopt);
    prefs_.update([](Prefs& prefs) { prefs.updateFailCount = 0; });
    const double now = nowSeconds();
    prefs_.update([now](Prefs& prefs) { prefs.lastUpdateCheck = now; });
}

void UpdateChecker::skipAvailableVersion()
{
    if (!available_)
        return;
    const QString version = available_->version;
    prefs_.update([&version](Prefs& prefs) { prefs.skippedUpdateVersion = version; });
    setAvailable(std::nullopt);
}

double UpdateChecker::nowSeconds() const
{
    return static_cast<double>(scheduler_.clock().wallNow().toMSecsSinceEpoch()) / 1000.0;
}

void UpdateChecker::setAvailable(const std::optional<UpdateManifest>& value)
{
    const std::optional<UpdateManifest> next = value;
    emit objectWillChange();
    emit availableWillChange(next);
    available_ = next;
}

void UpdateChecker::setManualResult(const std::optional<QString>& value)
{
    const std::optional<QString> next = value;
    emit objectWillChange();
    emit manualResultWillChange(next);
    manualResult_ = next;
}

void UpdateChecker::setLastError(const std::optional<QString>& value)
{
    const std::optional<QString> next = value;
    emit objectWillChange();
    emit lastErrorWillChange(next);
    lastError_ = next;
}
