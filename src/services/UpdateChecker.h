#pragma once

#include "services/UpdateManifest.h"
#include "store/Prefs.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class PrefsStore;
class Scheduler;

// What one round over the manifest addresses found.
struct ManifestFetch {
    // The verified manifest, when an address gave one.
    std::optional<UpdateManifest> manifest;
    // One failure text per address that failed, in the order tried. Each
    // counts as a failed attempt in the preferences.
    QStringList failures;
};

// The one update checker of the process: whether a newer release is on
// offer, and what the last manual check found. Main thread only.
//
// Fetching and verifying the signed manifest is the job of its source, an
// injected function. The application's default source knows no manifest
// address yet, so every check ends without a manifest and without trying an
// address: nothing is counted or stamped in the preferences, and a manual
// check reports "检查失败：未配置更新地址".
//
// Published fields follow the model's rule: objectWillChange() and the
// field's own <field>WillChange(new value) go out before the value is
// stored, also when it does not change.
class UpdateChecker : public QObject {
    Q_OBJECT

public:
    // Delivers the result of one round, exactly once, on the main thread.
    using Reply = std::function<void(ManifestFetch)>;
    // Fetches and verifies the manifest, then calls the reply (at once or
    // later). It must not block the main thread.
    using ManifestSource = std::function<void(Reply reply)>;

    // Members left empty are the process's own: the shared preferences, the
    // main scheduler (whose clock gives "now"), the process environment, the
    // build's version and the default source.
    struct Setup {
        PrefsStore* prefs = nullptr;
        Scheduler* scheduler = nullptr;
        std::optional<QProcessEnvironment> environment;
        std::optional<QString> runningVersion;
        ManifestSource source;
    };

    static inline const QString noAddressText = QStringLiteral("未配置更新地址");
    static inline const QString forceVariable = QStringLiteral("QUENBY_UPDATE_FORCE");

    UpdateChecker();
    explicit UpdateChecker(Setup setup, QObject* parent = nullptr);

    // Created on first use; lives for the process.
    static UpdateChecker& shared();

    // ---- Published ----
    // The release on offer: newer than the running one and not skipped.
    const std::optional<UpdateManifest>& available() const { return available_; }
    // The outcome of the last manual check, none before one.
    const std::optional<QString>& manualResult() const { return manualResult_; }
    // The failure of the current or last check.
    const std::optional<QString>& lastError() const { return lastError_; }
    bool checking() const { return checking_; }

    // Replaces how the manifest is fetched (the online services install the
    // real one; tests install fakes).
    void setManifestSource(ManifestSource source);

    // ---- Operations ----
    // Decides at once whether an automatic check is due and, when it is,
    // starts one on the next turn of the main loop. Never blocks.
    void checkIfDue();
    // One check. `done` runs on the main thread when it has ended, whatever
    // happened; nothing is thrown. An automatic check while another runs
    // ends at once without changing anything; a manual one waits for the
    // running check and then runs its own.
    void check(bool manual, std::function<void()> done = {});
    // Remembers the version on offer as skipped (saved in the preferences)
    // and takes the offer away; with nothing on offer it changes nothing.
    void skipAvailableVersion();

    // ---- The due rule ----
    // One day; after n > 0 failed attempts 2^(n-1) hours, at most six.
    static double retryIntervalSeconds(int64_t failCount);
    // Automatic checks only while `checkUpdates` is on; then always when
    // forced or never checked, else once the interval since the last attempt
    // has passed (a stamp in the future waits until the clock reaches it).
    static bool isDue(const Prefs& prefs, double nowSeconds, bool forced);

signals:
    void objectWillChange();
    void availableWillChange(const std::optional<UpdateManifest>& next);
    void manualResultWillChange(const std::optional<QString>& next);
    void lastErrorWillChange(const std::optional<QString>& next);

private:
    void start(bool manual, std::function<void()> done);
    void conclude(bool manual, const ManifestFetch& fetch);
    void finish(std::function<void()> done);
    void recordFailure(const QString& text);
    void recordSuccess();
    double nowSeconds() const;

    void setAvailable(const std::optional<UpdateManifest>& value);
    void setManualResult(const std::optional<QString>& value);
    void setLastError(const std::optional<QString>& value);

    PrefsStore& prefs_;
    Scheduler& scheduler_;
    QProcessEnvironment environment_;
    QString runningVersion_;
    ManifestSource source_;

    std::optional<UpdateManifest> available_;
    std::optional<QString> manualResult_;
    std::optional<QString> lastError_;
    bool checking_ = false;
    // Manual checks that arrived while another check ran, in order.
    std::vector<std::function<void()>> waitingManual_;
};
