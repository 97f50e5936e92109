#include "services/ServiceHub.h"

#include "services/HttpServices.h"
#include "services/LocalServices.h"
#include "store/Prefs.h"

#include <gtest/gtest.h>

namespace {

ServiceHub hubWith(std::optional<QString> variable, bool networkPref, const QString& basePref)
{
    QProcessEnvironment environment;
    if (variable)
        environment.insert(ServiceHub::baseVariable, *variable);
    Prefs prefs;
    prefs.serviceNetworkEnabled = networkPref;
    prefs.serviceBaseURL = basePref;
    return ServiceHub(ServiceHub::Setup{[prefs] { return prefs; }, environment, nullptr});
}

} // namespace

TEST(ServiceHub, ChoiceTable)
{
    struct Case {
        const char* name;
        std::optional<QString> variable;
        bool networkPref;
        QString basePref;
        bool networkEnabled;
        std::optional<QUrl> base;
        QString description;
    };
    const QUrl prefBase("https://prefs.example/api");
    const QUrl envBase("https://env.example/");
    const Case cases[] = {
        {"nothing set", std::nullopt, false, "", false, std::nullopt, "本地（不联网）"},
        {"variable empty, no preference base", QString(), false, "", true, std::nullopt, "本地（不联网）"},
        {"preference base but network off", std::nullopt, false, prefBase.toString(), false, prefBase,
         "本地（不联网）"},
        {"preferences on", std::nullopt, true, prefBase.toString(), true, prefBase,
         "联网（https://prefs.example/api）"},
        {"preferences on, base empty", std::nullopt, true, "", true, std::nullopt, "本地（不联网）"},
        {"variable wins", envBase.toString(), false, prefBase.toString(), true, envBase, "联网（https://env.example/）"},
        {"variable does not parse: preference base", "http://[oops", false, prefBase.toString(), true, prefBase,
         "联网（https://prefs.example/api）"},
        {"preference base does not parse", std::nullopt, true, "not a url", true, std::nullopt, "本地（不联网）"},
        // The description is printed: a password in the address stays out.
        {"user and password in the base", "https://me:secret@env.example/api", false, "", true,
         QUrl("https://me:secret@env.example/api"), "联网（https://env.example/api）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServiceHub hub = hubWith(c.variable, c.networkPref, c.basePref);
        EXPECT_EQ(hub.networkEnabled(), c.networkEnabled);
        EXPECT_EQ(hub.baseURL(), c.base);
        EXPECT_EQ(hub.endpointDescription(), c.description);
        const bool network = c.networkEnabled && c.base;
        const std::shared_ptr<FeedbackService> feedback = hub.feedbackService();
        const std::shared_ptr<UpdateService> update = hub.updateService();
        EXPECT_EQ(dynamic_cast<HTTPFeedbackService*>(feedback.get()) != nullptr, network);
        EXPECT_EQ(dynamic_cast<LocalFeedbackService*>(feedback.get()) != nullptr, !network);
        EXPECT_EQ(dynamic_cast<HTTPUpdateService*>(update.get()) != nullptr, network);
        if (auto* http = dynamic_cast<HTTPUpdateService*>(update.get())) {
            EXPECT_EQ(http->base(), *c.base);
        }
    }
}

TEST(ServiceHub, LocalUpdateReadsUpdateJsonInThePrivateDataFolder)
{
    const ServiceHub hub = hubWith(std::nullopt, false, "");
    const std::shared_ptr<UpdateService> update = hub.updateService();
    auto* local = dynamic_cast<LocalUpdateService*>(update.get());
    ASSERT_NE(local, nullptr);
    ASSERT_TRUE(local->file());
    EXPECT_EQ(*local->file(), std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Velmora" / "update.json");
}
