#pragma once

#include "services/Services.h"

#include <QProcessEnvironment>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>

class FeedbackQueue;
struct Prefs;

// Which variant of the services to use, from QUENBY_SERVICE_BASE and the two
// preferences: the variable, when present (even empty), switches the network
// on and gives the base when it parses; else Prefs.serviceNetworkEnabled and
// Prefs.serviceBaseURL. Neither text is trimmed.
struct ServiceChoice {
    bool networkEnabled = false;
    std::optional<QUrl> baseURL;

    bool usesNetwork() const { return networkEnabled && baseURL.has_value(); }
    bool operator==(const ServiceChoice&) const = default;
};

ServiceChoice chooseServices(const std::optional<QString>& environmentBase, bool prefsNetworkEnabled,
                             const QString& prefsBaseURL);

// Picks the local or network variant of each service on every request; it
// keeps no state. Main thread only (it reads the preferences).
class ServiceHub {
public:
    static inline const QString baseVariable = QStringLiteral("QUENBY_SERVICE_BASE");

    struct Setup {
        // The current preferences; none: PrefsStore::shared().
        std::function<Prefs()> prefs;
        // None: the process's environment, read at each request.
        std::optional<QProcessEnvironment> environment;
        // For the local feedback service; none: FeedbackQueue::shared().
        FeedbackQueue* queue = nullptr;
    };

    ServiceHub() : ServiceHub(Setup{}) {}
    explicit ServiceHub(Setup setup) : setup_(std::move(setup)) {}

    static ServiceHub& shared();

    ServiceChoice choice() const;
    bool networkEnabled() const { return choice().networkEnabled; }
    std::optional<QUrl> baseURL() const { return choice().baseURL; }

    std::shared_ptr<UpdateService> updateService() const;
    std::shared_ptr<FeedbackService> feedbackService() const;

    // "本地（不联网）", or "联网（<base>）" with the base's user and password
    // left out.
    QString endpointDescription() const;

    // `name` in the private per-user data folder; none when there is no such
    // folder (never a shared temporary folder). TARNELL_HOME does not move it.
    static std::optional<std::filesystem::path> appSupportFile(const QString& name);

private:
    Setup setup_;
};
