#pragma once

#include "services/UpdateManifest.h"
#include "store/Prefs.h"

#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PrefsStore;
class Scheduler;

// What one manifest address gave: the verified and decoded manifest, or the
// text of its failure.
struct ManifestAnswer {
    std::optional<UpdateManifest> manifest;
    QString failure;
};

// The one update checker of the process: whether a newer release is on
// offer, and what the last manual check found. Main thread only.
//
// The checker walks the manifest addresses in order and asks its source for
// each (the network source fetches "latest.json" and "latest.sig", checks
// the signature and decodes). Every failed address counts in the
// preferences and the next one is tried; the first manifest that is not a
// replay (older than a version already seen, newer than ours or not) decides.
//
// Published fields follow the model's rule: objectWillChange() and the
// field's own <field>WillChange(new value) go out before the value is
// stored, also when it does not change.
class UpdateChecker : public QObject {
    Q_OBJECT

public:
    // Delivers what one address gave, exactly once, on the main thread.
    using Reply = std::function<void(ManifestAnswer)>;
    // Fetches, verifies and decodes the manifest at one address, then calls
    // the reply (at once or later). It must not block the main thread.
    using ManifestSource = std::function<void(const QUrl& address, Reply reply)>;

    // Members left empty are the process's own: the shared preferences, the
    // main scheduler (whose clock gives "now"), the process environment as
    // it stands at each check, the build's version, the build's two
    // addresses and the network source with the built-in key.
    struct Setup {
        PrefsStore* prefs = nullptr;
        Scheduler* scheduler = nullptr;
        std::optional<QProcessEnvironment> environment;
        std::optional<QString> runningVersion;
        std::optional<QList<QUrl>> builtInAddresses;
        ManifestSource source;
    };

    static inline const QString noAddressText = QStringLiteral("未配置更新地址");
    static inline const QString noVersionText = QStringLiteral("无法读取当前版本");
    static inline const QString badSignatureText = QStringLiteral("更新清单验签失败");
    static inline const QString replayText = QStringLiteral("清单版本低于已见版本（疑似重放）");
    static inline const QString forceVariable = QStringLiteral("QUENBY_UPDATE_FORCE");
    static inline const QString baseVariable = QStringLiteral("QUENBY_UPDATE_BASE");
    static inline const QString floorVariable = QStringLiteral("QUENBY_UPDATE_FLOOR");

    UpdateChecker();
    explicit UpdateChecker(Setup setup, QObject* parent = nullptr);
    ~UpdateChecker() override;

    // Created on first use; lives for the process.
    static UpdateChecker& shared();

    // ---- Published ----
    // The release on offer: newer than the running one and not skipped.
    const std::optional<UpdateManifest>& available() const { return available_; }
    // The outcome of the last manual check, none before one.
    const std::optional<QString>& manualResult() const { return manualResult_; }
    // The failure of the current or last check; cleared by a success.
    const std::optional<QString>& lastError() const { return lastError_; }
    bool checking() const { return checking_; }

    // Replaces how a manifest is fetched (tests install fakes); an empty
    // source puts the network source back.
    void setManifestSource(ManifestSource source);
    // Replaces the build's two addresses (tests); none puts them back.
    void setBuiltInAddresses(std::optional<QList<QUrl>> addresses);

    // The addresses a check walks, in order. QUENBY_UPDATE_BASE names a
    // folder holding "latest.json" and replaces the built-in list: an https
    // folder always, any other scheme only in a development run
    // (QUENBY_DEV=1). A value that is no address is ignored. An automatic
    // check outside a development run takes the built-in list alone.
    static QList<QUrl> manifestURLs(const QProcessEnvironment& environment, const QList<QUrl>& builtIn);
    // The signature's address: the manifest's with its last path component
    // replaced by "latest.sig".
    static QUrl signatureURL(const QUrl& manifestURL);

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
    // has passed. A stamp in the future (the clock was set back) is due: it
    // would otherwise hold every check off until the clock caught up.
    static bool isDue(const Prefs& prefs, double nowSeconds, bool forced);

signals:
    void objectWillChange();
    void availableWillChange(const std::optional<UpdateManifest>& next);
    void manualResultWillChange(const std::optional<QString>& next);
    void lastErrorWillChange(const std::optional<QString>& next);

private:
    struct Run;

    QProcessEnvironment environment() const;
    void start(bool manual, std::function<void()> done);
    void tryAddress(const std::shared_ptr<Run>& run, qsizetype index);
    void answered(const std::shared_ptr<Run>& run, qsizetype index, const ManifestAnswer& answer);
    bool accept(const Run& run, const UpdateManifest& manifest);
    void allFailed(const std::shared_ptr<Run>& run);
    void finish(std::function<void()> done);
    void recordFailure(const QString& text);
    void recordSuccess();
    double nowSeconds() const;
    ManifestSource networkSource();

    void setAvailable(const std::optional<UpdateManifest>& value);
    void setManualResult(const std::optional<QString>& value);
    void setLastError(const std::optional<QString>& value);

    PrefsStore& prefs_;
    Scheduler& scheduler_;
    std::optional<QProcessEnvironment> environment_;
    QString runningVersion_;
    std::optional<QList<QUrl>> builtInAddresses_;
    ManifestSource source_;

    std::optional<UpdateManifest> available_;
    std::optional<QString> manualResult_;
    std::optional<QString> lastError_;
    bool checking_ = false;
    // Manual checks that arrived while another check ran, in order.
    std::vector<std::function<void()>> waitingManual_;
};
