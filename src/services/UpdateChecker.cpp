#include "services/UpdateChecker.h"

#include "system/Scheduler.h"
#include "services/UpdateVersion.h"
#include "store/PrefsStore.h"

#include <QPointer>
#include <algorithm>
#include <exception>
#include <memory>

namespace {

constexpr double kDailySeconds = 86400.0;
constexpr double kHourSeconds = 3600.0;
constexpr double kLongestRetrySeconds = 21600.0;

UpdateChecker::ManifestSource noAddressSource(UpdateChecker* checker, Scheduler& scheduler)
{
    // Answers on a later turn of the loop, as a real fetch would.
    return [checker, &scheduler](UpdateChecker::Reply reply) {
        scheduler.after(0, checker, [reply = std::move(reply)] { reply(ManifestFetch{}); });
    };
}

} // namespace

UpdateChecker::UpdateChecker() : UpdateChecker(Setup{}) {}

UpdateChecker::UpdateChecker(Setup setup, QObject* parent)
    : QObject(parent),
      prefs_(setup.prefs != nullptr ? *setup.prefs : PrefsStore::shared()),
      scheduler_(setup.scheduler != nullptr ? *setup.scheduler : Scheduler::main()),
      environment_(setup.environment.value_or(QProcessEnvironment::systemEnvironment())),
      runningVersion_(setup.runningVersion.value_or(QStringLiteral(VELMORA_VERSION))),
      source_(setup.source ? std::move(setup.source) : noAddressSource(this, scheduler_))
{
}

UpdateChecker& UpdateChecker::shared()
{
    static UpdateChecker* checker = new UpdateChecker; // lives for the process
    return *checker;
}

void UpdateChecker::setManifestSource(ManifestSource source)
{
    source_ = source ? std::move(source) : noAddressSource(this, scheduler_);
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
    return nowSeconds - *prefs.lastUpdateCheck >= retryIntervalSeconds(prefs.updateFailCount);
}

void UpdateChecker::checkIfDue()
{
    const bool forced = environment_.value(forceVariable) == QStringLiteral("1");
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
        // Without our own version nothing can be compared.
        finish(std::move(done));
        return;
    }
    auto replied = std::make_shared<bool>(false);
    QPointer<UpdateChecker> self(this);
    Reply reply = [self, manual, done, replied](ManifestFetch fetch) {
        if (self == nullptr || *replied)
            return;
        *replied = true;
        self->conclude(manual, fetch);
        self->finish(done);
    };
    try {
        source_(reply);
    } catch (const std::exception& error) {
        reply(ManifestFetch{std::nullopt, {QString::fromLocal8Bit(error.what())}});
    } catch (...) {
        reply(ManifestFetch{std::nullopt, {QStringLiteral("未知错误")}});
    }
}

void UpdateChecker::conclude(bool manual, const ManifestFetch& fetch)
{
    for (const QString& failure : fetch.failures)
        recordFailure(failure);
    if (!fetch.manifest) {
        if (fetch.failures.isEmpty())
            setLastError(noAddressText); // no address was tried: nothing to count
        if (manual)
            setManualResult(QStringLiteral("检查失败：") + lastError_.value_or(QString()));
        return;
    }
    const UpdateManifest& manifest = *fetch.manifest;
    recordSuccess();
    const std::optional<QString> skipped = prefs_.prefs().skippedUpdateVersion;
    if (UpdateVersion::isNewer(manifest.version, runningVersion_) && skipped != manifest.version) {
        setAvailable(manifest);
        if (manual)
            setManualResult(QStringLiteral("发现新版本 ") + manifest.version);
    } else {
        setAvailable(std::nullopt);
        if (manual)
            setManualResult(QStringLiteral("已是最新版本（") + runningVersion_ + QStringLiteral("）"));
    }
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
