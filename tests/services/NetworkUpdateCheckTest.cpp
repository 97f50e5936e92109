// The update check over real HTTP, against a server on 127.0.0.1 that the
// test starts in this process.
#include "system/Scheduler.h"
#include "services/NetworkManifestSource.h"
#include "services/UpdateChecker.h"
#include "store/StoreTestSupport.h"
#include "support/StaticHttpServer.h"
#include "support/SigningKey.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

QByteArray manifestJson(const char* version)
{
    return QByteArray(R"({"version": ")") + version
        + R"(", "notes": "Faster cuts", "url": "https://example.com/velmora"})" + "\n";
}

// A checker running 1.0 whose two addresses are folders on the local server,
// reached through the network source with a test key.
class NetworkCheck : public ::testing::Test {
public:
    void SetUp() override { makeChecker({QStringLiteral("/a"), QStringLiteral("/b")}); }

    void makeChecker(const QStringList& folders, int timeoutMilliseconds = 8000)
    {
        network = std::make_unique<NetworkManifestSource>(nullptr, timeoutMilliseconds);
        QList<QUrl> addresses;
        for (const QString& folder : folders)
            addresses.append(server.url(folder + QStringLiteral("/latest.json")));
        UpdateChecker::Setup setup;
        setup.prefs = prefs.get();
        setup.scheduler = &scheduler;
        setup.environment = QProcessEnvironment();
        setup.runningVersion = QStringLiteral("1.0");
        setup.builtInAddresses = addresses;
        setup.source = [this](const QUrl& address, UpdateChecker::Reply reply) {
            network->fetch(address, UpdateVerifier(key.publicKeyBase64()), std::move(reply));
        };
        checker = std::make_unique<UpdateChecker>(setup);
    }

    // Serves a manifest and its signature in one folder.
    void publish(const QString& folder, const QByteArray& manifest, std::optional<QByteArray> signature = std::nullopt)
    {
        server.serve(folder + QStringLiteral("/latest.json"), manifest);
        server.serve(folder + QStringLiteral("/latest.sig"), signature.value_or(key.signBase64(manifest) + '\n'));
    }

    bool runManualCheck()
    {
        bool ended = false;
        checker->check(true, [&ended] { ended = true; });
        return QTest::qWaitFor([&ended] { return ended; }, 20000);
    }

    double now() const { return static_cast<double>(scheduler.clock().wallNow().toMSecsSinceEpoch()) / 1000.0; }

    SigningKey key;
    StaticHttpServer server;
    DefaultsFolder defaults;
    std::unique_ptr<PrefsStore> prefs = defaults.makeStore();
    ManualScheduler scheduler{1000.0};
    std::unique_ptr<NetworkManifestSource> network;
    std::unique_ptr<UpdateChecker> checker;
};

TEST_F(NetworkCheck, ASignedNewerManifestIsOffered)
{
    prefs->update([](Prefs& p) { p.updateFailCount = 2; });
    publish(QStringLiteral("/a"), manifestJson("1.2")); // its signature ends in a line break
    ASSERT_TRUE(runManualCheck());
    EXPECT_EQ(checker->manualResult(), QStringLiteral("发现新版本 1.2"));
    ASSERT_TRUE(checker->available());
    EXPECT_EQ(checker->available()->notes, QStringLiteral("Faster cuts"));
    EXPECT_EQ(prefs->prefs().highestSeenVersion, QStringLiteral("1.2"));
    EXPECT_EQ(prefs->prefs().updateFailCount, 0);
    EXPECT_EQ(prefs->prefs().lastUpdateCheck, now());
    EXPECT_FALSE(checker->lastError());
    EXPECT_EQ(server.requests(), (QStringList{QStringLiteral("/a/latest.json"), QStringLiteral("/a/latest.sig")}))
        << "an address costs two requests; the mirror is not asked";

    // Skipped: nothing on offer, and the result says we are current.
    prefs->update([](Prefs& p) { p.skippedUpdateVersion = QStringLiteral("1.2"); });
    ASSERT_TRUE(runManualCheck());
    EXPECT_EQ(checker->manualResult(), QStringLiteral("已是最新版本（1.0）"));
    EXPECT_FALSE(checker->available());
}

TEST_F(NetworkCheck, EachAddressFailureIsCountedAndTheMirrorTried)
{
    struct Case {
        const char* name;
        std::function<void(NetworkCheck&)> arrange;
        QString error;
    };
    const Case cases[] = {
        {"signature over other bytes",
         [](NetworkCheck& t) { t.publish(QStringLiteral("/a"), manifestJson("1.2"), t.key.signBase64(manifestJson("1.3"))); },
         UpdateChecker::badSignatureText},
        {"signature broken over two lines",
         [](NetworkCheck& t) {
             const QByteArray signature = t.key.signBase64(manifestJson("1.2"));
             t.publish(QStringLiteral("/a"), manifestJson("1.2"), signature.left(40) + "\n" + signature.mid(40));
         },
         UpdateChecker::badSignatureText},
        {"a blank added after signing",
         [](NetworkCheck& t) {
             t.publish(QStringLiteral("/a"), manifestJson("1.2") + ' ', t.key.signBase64(manifestJson("1.2")));
         },
         UpdateChecker::badSignatureText},
        {"empty signature", [](NetworkCheck& t) { t.publish(QStringLiteral("/a"), manifestJson("1.2"), QByteArray()); },
         UpdateChecker::badSignatureText},
        {"no manifest (404)", [](NetworkCheck&) {}, QStringLiteral("服务器返回异常")},
        {"no signature (404)",
         [](NetworkCheck& t) { t.server.serve(QStringLiteral("/a/latest.json"), manifestJson("1.2")); },
         QStringLiteral("服务器返回异常")},
        {"signed but undecodable (size as text)",
         [](NetworkCheck& t) {
             t.publish(QStringLiteral("/a"), R"({"version":"1.2","notes":"n","url":"https://x/","size":"12"})");
         },
         QStringLiteral("更新清单格式错误：size 类型不符")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.remove(QStringLiteral("/a/latest.json"));
        server.remove(QStringLiteral("/a/latest.sig"));
        server.clearRequests();
        prefs->setPrefs(Prefs{});
        makeChecker({QStringLiteral("/a")});
        c.arrange(*this);
        ASSERT_TRUE(runManualCheck());
        EXPECT_EQ(checker->lastError(), c.error);
        EXPECT_EQ(checker->manualResult(), QStringLiteral("检查失败：") + c.error);
        EXPECT_EQ(prefs->prefs().updateFailCount, 1);
        EXPECT_EQ(prefs->prefs().lastUpdateCheck, now());
        EXPECT_FALSE(checker->available());
    }

    // Two addresses: the primary's failure counts, the mirror's answer holds.
    server.clearRequests();
    prefs->setPrefs(Prefs{});
    makeChecker({QStringLiteral("/a"), QStringLiteral("/b")});
    publish(QStringLiteral("/a"), manifestJson("1.2"), key.signBase64("other"));
    publish(QStringLiteral("/b"), manifestJson("1.2"));
    ASSERT_TRUE(runManualCheck());
    EXPECT_EQ(checker->manualResult(), QStringLiteral("发现新版本 1.2"));
    EXPECT_EQ(prefs->prefs().updateFailCount, 0);
    EXPECT_EQ(server.requests().size(), 4);
}

TEST_F(NetworkCheck, AReplayOnThePrimaryFallsBackToTheMirror)
{
    prefs->update([](Prefs& p) { p.highestSeenVersion = QStringLiteral("1.5"); });
    publish(QStringLiteral("/a"), manifestJson("1.2"));
    publish(QStringLiteral("/b"), manifestJson("1.6"));
    ASSERT_TRUE(runManualCheck());
    EXPECT_EQ(checker->manualResult(), QStringLiteral("发现新版本 1.6"));
    EXPECT_EQ(prefs->prefs().highestSeenVersion, QStringLiteral("1.6"));
    EXPECT_EQ(prefs->prefs().updateFailCount, 0);
    EXPECT_EQ(server.requests(), (QStringList{QStringLiteral("/a/latest.json"), QStringLiteral("/a/latest.sig"),
                                              QStringLiteral("/b/latest.json"), QStringLiteral("/b/latest.sig")}));
}

TEST_F(NetworkCheck, ASilentServerTimesOutAndAClosedPortRefuses)
{
    makeChecker({QStringLiteral("/a")}, 300);
    publish(QStringLiteral("/a"), manifestJson("1.2"));
    server.silence(QStringLiteral("/a/latest.sig"));
    ASSERT_TRUE(runManualCheck());
    EXPECT_EQ(checker->lastError(), QStringLiteral("超时（8 秒）"));

    quint16 closedPort = 0;
    {
        StaticHttpServer gone;
        closedPort = static_cast<quint16>(gone.url(QString()).port());
    }
    UpdateChecker::Setup setup;
    setup.prefs = prefs.get();
    setup.scheduler = &scheduler;
    setup.environment = QProcessEnvironment();
    setup.runningVersion = QStringLiteral("1.0");
    setup.builtInAddresses = QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:%1/latest.json").arg(closedPort))};
    setup.source = [this](const QUrl& address, UpdateChecker::Reply reply) {
        network->fetch(address, UpdateVerifier(key.publicKeyBase64()), std::move(reply));
    };
    checker = std::make_unique<UpdateChecker>(setup);
    ASSERT_TRUE(runManualCheck());
    EXPECT_EQ(checker->lastError(), QStringLiteral("无法连接服务器"));
}

TEST(NetworkManifestSourceText, FailureTexts)
{
    using E = QNetworkReply::NetworkError;
    EXPECT_EQ(NetworkManifestSource::describe(E::ContentNotFoundError, 404, false), QStringLiteral("服务器返回异常"));
    EXPECT_EQ(NetworkManifestSource::describe(E::NoError, 304, false), QStringLiteral("服务器返回异常"));
    EXPECT_EQ(NetworkManifestSource::describe(E::InsecureRedirectError, 0, false), QStringLiteral("服务器返回异常"));
    EXPECT_EQ(NetworkManifestSource::describe(E::SslHandshakeFailedError, 0, false), QStringLiteral("TLS 证书错误"));
    EXPECT_EQ(NetworkManifestSource::describe(E::HostNotFoundError, 0, false), QStringLiteral("域名解析失败"));
    EXPECT_EQ(NetworkManifestSource::describe(E::ConnectionRefusedError, 0, false), QStringLiteral("无法连接服务器"));
    EXPECT_EQ(NetworkManifestSource::describe(E::TemporaryNetworkFailureError, 0, false), QStringLiteral("没有网络"));
    EXPECT_EQ(NetworkManifestSource::describe(E::OperationCanceledError, 0, true), QStringLiteral("超时（8 秒）"));
    EXPECT_EQ(NetworkManifestSource::describe(E::RemoteHostClosedError, 0, false), QStringLiteral("网络错误 2"));
}

} // namespace
