/*
 * Decides between the local and the network variant of each service. Every request works out a new
 * ServiceChoice from the environment and the preferences, and the service or description is made
 * from that one choice. The network variant needs both the switch and a base address that parsed;
 * without either, the local one is used.
 */
#include "services/ServiceHub.h"

#include "system/UserDataFolder.h"
#include "services/HttpServices.h"
#include "services/LocalServices.h"
#include "store/PrefsStore.h"

namespace {

// What the other desktop's URL parser takes: a non-empty text that is a
// valid URL as written, without repairs.
std::optional<QUrl> parsedURL(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

ServiceChoice chooseServices(const std::optional<QString>& environmentBase, bool prefsNetworkEnabled,
                             const QString& prefsBaseURL)
{
    ServiceChoice choice;
    choice.networkEnabled = environmentBase.has_value() || prefsNetworkEnabled;
    if (environmentBase)
        choice.baseURL = parsedURL(*environmentBase);
    // Reached with an absent variable and also with one that is empty or does not parse. An empty
    // variable, with the preference off but a valid address stored there, still ends in the
    // network variant: the variable gives the switch, the preferences give the address.
    if (!choice.baseURL)
        choice.baseURL = parsedURL(prefsBaseURL);
    return choice;
}

ServiceHub& ServiceHub::shared()
{
    static ServiceHub hub;
    return hub;
}

ServiceChoice ServiceHub::choice() const
{
    const QProcessEnvironment environment = setup_.environment.value_or(QProcessEnvironment::systemEnvironment());
    std::optional<QString> base;
    // A variable set to nothing must stay distinct from an absent one, since chooseServices
    // switches the network on for the first; value() alone would give an empty text for both.
    if (environment.contains(baseVariable))
        base = environment.value(baseVariable);
    const Prefs prefs = setup_.prefs ? setup_.prefs() : PrefsStore::shared().prefs();
    return chooseServices(base, prefs.serviceNetworkEnabled, prefs.serviceBaseURL);
}

std::shared_ptr<UpdateService> ServiceHub::updateService() const
{
    const ServiceChoice chosen = choice();
    // usesNetwork() also establishes that baseURL holds a value, which the dereference needs.
    if (chosen.usesNetwork())
        return std::make_shared<HTTPUpdateService>(*chosen.baseURL);
    // Without a private folder the path is none, and the local service is made all the same.
    return std::make_shared<LocalUpdateService>(appSupportFile(QStringLiteral("update.json")));
}

std::shared_ptr<FeedbackService> ServiceHub::feedbackService() const
{
    const ServiceChoice chosen = choice();
    if (chosen.usesNetwork())
        return std::make_shared<HTTPFeedbackService>(*chosen.baseURL);
    return std::make_shared<LocalFeedbackService>(setup_.queue);
}

QString ServiceHub::endpointDescription() const
{
    const ServiceChoice chosen = choice();
    if (!chosen.usesNetwork())
        return QStringLiteral("本地（不联网）");
    // The description is printed and shown: a password (or user name)
    // written into the address stays out of it.
    return QStringLiteral("联网（") + chosen.baseURL->toString(QUrl::RemoveUserInfo) + QStringLiteral("）");
}

std::optional<std::filesystem::path> ServiceHub::appSupportFile(const QString& name)
{
    if (const std::optional<std::filesystem::path> folder = userdata::privateFolder())
        return *folder / name.toStdString();
    return std::nullopt;
}
