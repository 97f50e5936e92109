/*
 * Tests the feedback and update services against a local HTTP server, file URLs and plain files,
 * covering the requests they send and how they sort replies into success, refusal, decoding
 * failure and network error. The helpers submitTo and checkAt turn the callback interfaces into
 * plain return values by running the event loop until an answer is in. Failures are mostly
 * compared through failureText, so the exact wording shown to users is part of what is checked.
 */
#include "FeedbackTestSupport.h"
#include "support/StaticHttpServer.h"

#include "system/AtomicFile.h"
#include "services/HttpServices.h"
#include "services/LocalServices.h"
#include "support/Fixtures.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using feedbacktest::payload;
using feedbacktest::waitUntil;

namespace {

// Sends one message and waits for its outcome. The outer optional tells whether the callback ran,
// the inner one whether it brought a failure, so a delivered message is a set outer optional
// holding an empty inner one.
std::optional<ServiceFailure> submitTo(const QUrl& base, int timeoutMilliseconds = serviceTimeoutMilliseconds)
{
    std::optional<std::optional<ServiceFailure>> outcome;
    // The service is a temporary that dies at the end of this statement, so a reply arriving
    // during the wait below must not depend on it.
    HTTPFeedbackService(base, timeoutMilliseconds).submit(payload("t"), [&](std::optional<ServiceFailure> f) { outcome = f; });
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    // Without an answer the caller gets a failure, so a silent service can't pass for a delivery.
    return outcome.value_or(ServiceFailure(QStringLiteral("no answer")));
}

// Takes a temporary service, which lives until the caller's whole expression ends and therefore
// through the wait, unlike the one in submitTo. The default current version, "1.0", is what the
// served versions in the tests below are compared with.
UpdateService::Reply checkAt(UpdateService&& service, const QString& current = QStringLiteral("1.0"))
{
    std::optional<UpdateService::Reply> reply;
    service.checkForUpdate(current, [&](UpdateService::Reply r) { reply = r; });
    EXPECT_TRUE(waitUntil([&] { return reply.has_value(); }));
    // An unanswered check returns a default Reply; the EXPECT above is what marks the missing
    // answer.
    return reply.value_or(UpdateService::Reply{});
}

QString textOf(const std::optional<ServiceFailure>& failure)
{
    return failure ? failureText(*failure) : QStringLiteral("delivered");
}

} // namespace

TEST(HttpFeedbackService, PostsTheMessageAsJsonAndCountsOnlyOkTrueAsDelivered)
{
    StaticHttpServer server;
    struct Case {
        int status;
        QByteArray body;
        QString outcome; // "delivered" or the failure's text
    };
    // Delivery needs both a success status and ok true: the 200 with ok false is a refusal, and
    // the 500 fails on its status although its body says true.
    const Case cases[] = {
        {201, R"({"ok":true})", "delivered"},
        {200, R"({"ok": false})", "服务未接受反馈"},
        {404, "not here", "服务返回 404"},
        {500, R"({"ok":true})", "服务返回 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        server.answerOthers(c.status, c.body);
        EXPECT_EQ(textOf(submitTo(server.url("/api"))), c.outcome);
    }
    ASSERT_FALSE(server.requestRecords().empty());
    // The first record belongs to the 201 case; each case posts the same payload, so one request
    // is enough to inspect.
    const StaticHttpServer::Request& request = server.requestRecords().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/feedback");
    EXPECT_EQ(request.contentType, "application/json");
    const QJsonDocument sent = QJsonDocument::fromJson(request.body);
    EXPECT_EQ(FeedbackPayload::fromJson(sent.object()), payload("t"));
    EXPECT_FALSE(request.body.contains('\n')) << "compact JSON";
}

TEST(HttpFeedbackService, RepliesThatAreNotTheAckFailToDecode)
{
    StaticHttpServer server;
    // ok has to be a JSON boolean. A missing value or the string "yes" is a decoding failure,
    // whereas a real false, as in the test above, is a refusal with its own text.
    for (const QByteArray& body : {QByteArray(), QByteArray("<html></html>"), QByteArray(R"({"ok":"yes"})"),
                                   QByteArray("{}")}) {
        SCOPED_TRACE(body.constData());
        server.answerOthers(200, body);
        EXPECT_TRUE(textOf(submitTo(server.url("/api"))).startsWith(QStringLiteral("响应解析失败："))) << body.constData();
    }
}

TEST(HttpFeedbackService, NoServerIsANetworkError)
{
    // The inner scope starts a server only to learn a port that was free, then closes it, so the
    // request goes to a port where nothing listens any more.
    quint16 port = 0;
    {
        StaticHttpServer closed;
        port = closed.url("").port();
    }
    const QString text = textOf(submitTo(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))));
    EXPECT_TRUE(text.startsWith(QStringLiteral("网络错误："))) << text.toStdString();
}

// A server that never answers is named as a time-out with its limit, not
// as a cancelled operation.
TEST(HttpServices, ASilentServerIsATimeOut)
{
    StaticHttpServer server;
    server.silence(QStringLiteral("/api/feedback"));
    server.silence(QStringLiteral("/api/update.json"));
    // The 300 ms limit keeps the test short and shows that the text is derived from the limit,
    // with fractions of a second kept: 300 becomes 0.3.
    EXPECT_EQ(textOf(submitTo(server.url("/api"), 300)), QStringLiteral("网络错误：超时（0.3 秒）"));
    const UpdateService::Reply reply = checkAt(HTTPUpdateService(server.url("/api"), 300));
    ASSERT_TRUE(reply.failure);
    EXPECT_EQ(failureText(*reply.failure), QStringLiteral("网络错误：超时（0.3 秒）"));
    // The default limit is checked through its text alone, without waiting for it to pass.
    EXPECT_EQ(timeoutText(serviceTimeoutMilliseconds), QStringLiteral("超时（8 秒）"));
}

TEST(HttpServices, PlainHttpIsRefusedBeyondThisComputer)
{
    // An empty result means refused: plain http to another host, a scheme that isn't accepted, and
    // https without a host.
    EXPECT_FALSE(serviceAddress(QUrl("http://example.org/api"), "feedback"));
    EXPECT_FALSE(serviceAddress(QUrl("ftp://example.org/"), "feedback"));
    EXPECT_FALSE(serviceAddress(QUrl("https:///nohost"), "feedback"));
    // The name is appended to the base's own path, with one slash between them whether or not the
    // base ends in one. Plain http passes for localhost and the IPv6 loopback address.
    EXPECT_EQ(serviceAddress(QUrl("https://example.org/api"), "feedback"), QUrl("https://example.org/api/feedback"));
    EXPECT_EQ(serviceAddress(QUrl("http://localhost:8080"), "update.json"), QUrl("http://localhost:8080/update.json"));
    EXPECT_EQ(serviceAddress(QUrl("http://[::1]/x/"), "update.json"), QUrl("http://[::1]/x/update.json"));
    // Refused without a byte sent: the answer comes as a network error.
    const QString text = textOf(submitTo(QUrl("http://example.org/api")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("网络错误："))) << text.toStdString();
}

TEST(HttpUpdateService, ReachesUpdateJsonWithOrWithoutTheTrailingSlash)
{
    StaticHttpServer server;
    // The unknown "extra" field is ignored, and the absent publishedAt comes out as an empty
    // optional.
    server.answerOthers(200, R"({"version": "2.0", "notes": "n", "url": "https://example.org/d", "extra": 1})");
    // Standard relative URL resolution would replace the last segment of "/api" and ask for
    // "/update.json", so the form without a slash needs its own case.
    for (const char* path : {"/api", "/api/"}) {
        SCOPED_TRACE(path);
        const UpdateService::Reply reply = checkAt(HTTPUpdateService(server.url(path)));
        ASSERT_TRUE(reply.info);
        EXPECT_EQ(*reply.info, (UpdateInfo{"2.0", "n", "https://example.org/d", std::nullopt}));
        EXPECT_EQ(server.requestRecords().back().method, "GET");
        EXPECT_EQ(server.requestRecords().back().path, "/api/update.json");
    }
}

TEST(HttpUpdateService, TheCurrentVersionAsWrittenGivesNothing)
{
    StaticHttpServer server;
    struct Case {
        const char* served;
        bool offered;
    };
    // Versions are compared as text, not ranked. Against the current "1.0" only the identical
    // string gives nothing; the lower "0.9" and the equivalent "1.0.0" are both offered.
    for (const Case& c : {Case{"1.0", false}, Case{"0.9", true}, Case{"1.0.0", true}}) {
        SCOPED_TRACE(c.served);
        server.answerOthers(200, QByteArray(R"({"version": ")") + c.served + R"(", "notes": "", "url": "", "publishedAt": null})");
        const UpdateService::Reply reply = checkAt(HTTPUpdateService(server.url("/")));
        EXPECT_FALSE(reply.failure);
        EXPECT_EQ(reply.info.has_value(), c.offered);
    }
    // Unlike publishedAt, notes and url are required: leaving them out is a decoding failure even
    // though the version is new.
    server.answerOthers(200, R"({"version": "2.0"})");
    const UpdateService::Reply missing = checkAt(HTTPUpdateService(server.url("/")));
    ASSERT_TRUE(missing.failure);
    EXPECT_TRUE(failureText(*missing.failure).startsWith(QStringLiteral("响应解析失败：")));
}

// A file URL yields no HTTP status, so the reply has to be accepted on its content alone.
TEST(HttpUpdateService, AFileBaseReadsUpdateJsonWithoutAStatus)
{
    const std::filesystem::path folder = testsupport::freshFolder("file-base");
    ASSERT_TRUE(atomicfile::write(folder / "update.json", R"({"version": "3.0", "notes": "", "url": ""})"));
    const UpdateService::Reply reply
        = checkAt(HTTPUpdateService(QUrl::fromLocalFile(QString::fromStdString(folder.string()))));
    ASSERT_TRUE(reply.info) << (reply.failure ? failureText(*reply.failure).toStdString() : "");
    EXPECT_EQ(reply.info->version, "3.0");
}

TEST(LocalUpdateService, ReadsThePlacedFile)
{
    const std::filesystem::path folder = testsupport::freshFolder("local-update");
    const std::filesystem::path file = folder / "update.json";
    // No path at all, and below a path with no file behind it, both mean no update; the missing
    // file isn't reported as a failure either.
    EXPECT_FALSE(checkAt(LocalUpdateService(std::nullopt)).info);
    const UpdateService::Reply none = checkAt(LocalUpdateService(file));
    EXPECT_FALSE(none.info);
    EXPECT_FALSE(none.failure);

    ASSERT_TRUE(atomicfile::write(file, R"({"version": "2.0"})"));
    const UpdateService::Reply partial = checkAt(LocalUpdateService(file));
    ASSERT_TRUE(partial.failure);
    // The failure is a variant; its QString alternative carries plain error text instead of a
    // ServiceError.
    EXPECT_TRUE(std::holds_alternative<QString>(*partial.failure)) << "the decoder's own error";

    ASSERT_TRUE(atomicfile::write(file, R"({"version": "1.0", "notes": "", "url": ""})"));
    // The same version as the current "1.0" gives no info, the same rule as over HTTP.
    EXPECT_FALSE(checkAt(LocalUpdateService(file)).info);
    ASSERT_TRUE(atomicfile::write(file, R"({"version": "2.0", "notes": "", "url": "", "publishedAt": "2026"})"));
    EXPECT_EQ(checkAt(LocalUpdateService(file)).info->publishedAt, QStringLiteral("2026"));
}
