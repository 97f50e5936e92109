/*
 * Asks a server for an update record and posts feedback messages to it. Both calls build their
 * address with serviceAddress(), send through fetch() and read the answer with decodeObject(), so
 * the limits on size, time and status are the same for both. fetch() hands over either a body or
 * an error, never both, and the callers rely on that when they dereference the body. A refused
 * base sends nothing and is answered through a queued call, so the caller's callback does not run
 * inside the call that it made.
 */
#include "services/HttpServices.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

// Both replies are a few lines of JSON; a server that sends more is cut off.
constexpr qint64 kMaxReplyBytes = 1 << 20;

QNetworkAccessManager& sharedClient()
{
    // Made on first use and never deleted, so it can also serve as the target of the queued
    // refusals below. A QNetworkAccessManager belongs to the thread that made it, so the first
    // call must come from the main thread.
    static QNetworkAccessManager* client = [] {
        auto* made = new QNetworkAccessManager;
        made->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        return made;
    }();
    return *client;
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isAllowedBase(const QUrl& base)
{
    if (!base.isValid())
        return false;
    const QString scheme = base.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !base.host().isEmpty();
    if (scheme == QLatin1String("http"))
        return isLoopbackHost(base.host());
    return scheme == QLatin1String("file");
}

QString refusedText(const QUrl& base)
{
    // toDisplayString() leaves out a password held in the URL, so it does not reach the error
    // text.
    return QStringLiteral("只接受 https 地址（本机地址除外）：") + base.toDisplayString();
}

using BodyDone = std::function<void(std::optional<QByteArray> body, std::optional<ServiceError> error)>;

// Sends the request and hands over the whole body of a reply that passed
// the status check (a non-HTTP reply, as from a file: address, has none).
void fetch(QNetworkRequest request, std::optional<QByteArray> postBody, int timeoutMilliseconds, BodyDone done)
{
    request.setTransferTimeout(timeoutMilliseconds);
    QNetworkAccessManager& client = sharedClient();
    // The presence of postBody picks the method: an empty byte array would still be a POST.
    QNetworkReply* reply = postBody ? client.post(request, *postBody) : client.get(request);
    // Shared by the two handlers below, because the network error alone cannot tell an abort for
    // size from a time-out.
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64) {
        if (received > kMaxReplyBytes && !*tooLarge) {
            *tooLarge = true;
            // abort() emits finished before it returns, so the flag has to be set by then.
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, tooLarge, timeoutMilliseconds,
                                                              done = std::move(done)] {
        reply->deleteLater();
        if (*tooLarge) {
            done(std::nullopt, ServiceError::network(QStringLiteral("回复过大")));
            return;
        }
        // The status comes before the network error because Qt also reports a status such as 404
        // as an error; in the other order the caller would get Qt's text instead of
        // badResponse(404).
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            const int code = status.toInt();
            if (code < 200 || code > 299) {
                done(std::nullopt, ServiceError::badResponse(code));
                return;
            }
        }
        // Qt ends a request that stays silent past its limit as if it were
        // aborted ("Operation canceled"); the only abort of our own is the
        // oversized reply above.
        const QNetworkReply::NetworkError error = reply->error();
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
            done(std::nullopt, ServiceError::network(timeoutText(timeoutMilliseconds)));
            return;
        }
        if (error != QNetworkReply::NoError) {
            done(std::nullopt, ServiceError::network(reply->errorString()));
            return;
        }
        done(reply->readAll(), std::nullopt);
    });
}

// Fills `reason` only on failure. Valid JSON of another shape, such as [1], fails too, with a text
// of our own because the parser has no error to report.
std::optional<QJsonObject> decodeObject(const QByteArray& body, QString& reason)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        reason = parseError.errorString();
        return std::nullopt;
    }
    if (!document.isObject()) {
        reason = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return document.object();
}

} // namespace

std::optional<QUrl> serviceAddress(const QUrl& base, const QString& name)
{
    if (!isAllowedBase(base))
        return std::nullopt;
    QUrl address = base;
    // The slash keeps the last component of the base: without it "/api" would become
    // "/apiupdate.json". A base with an empty path gives "/update.json".
    QString path = address.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    address.setPath(path + name);
    // The copy would otherwise carry the query and fragment of the base into the request.
    address.setQuery(QString());
    address.setFragment(QString());
    return address;
}

void HTTPUpdateService::checkForUpdate(const QString& currentVersion, Done done)
{
    const std::optional<QUrl> address = serviceAddress(base_, QStringLiteral("update.json"));
    if (!address) {
        const ServiceError refused = ServiceError::network(refusedText(base_));
        QMetaObject::invokeMethod(&sharedClient(), [done, refused] { done({std::nullopt, refused}); },
                                  Qt::QueuedConnection);
        return;
    }
    fetch(QNetworkRequest(*address), std::nullopt, timeoutMilliseconds_,
          [currentVersion, done](std::optional<QByteArray> body, std::optional<ServiceError> error) {
              if (error) {
                  done({std::nullopt, *error});
                  return;
              }
              QString reason;
              std::optional<QJsonObject> object = decodeObject(*body, reason);
              // Both steps write to the same `reason`, so the decoding error below names whichever
              // one failed.
              std::optional<UpdateInfo> info = object ? UpdateInfo::fromJson(*object, &reason) : std::nullopt;
              if (!info) {
                  done({std::nullopt, ServiceError::decoding(reason)});
                  return;
              }
              // Only equality is tested, with no ordering of versions: a served "0.4.3" is still
              // reported to a program at "0.4.4".
              if (info->version == currentVersion)
                  info.reset();
              done({std::move(info), std::nullopt});
          });
}

void HTTPFeedbackService::submit(const FeedbackPayload& payload, Done done)
{
    const std::optional<QUrl> address = serviceAddress(base_, QStringLiteral("feedback"));
    if (!address) {
        const ServiceError refused = ServiceError::network(refusedText(base_));
        QMetaObject::invokeMethod(&sharedClient(), [done, refused] { done(refused); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(*address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray body = QJsonDocument(payload.toJson()).toJson(QJsonDocument::Compact);
    const auto answered = [done](std::optional<QByteArray> reply, std::optional<ServiceError> error) {
        if (error) {
            done(*error);
            return;
        }
        QString reason;
        const std::optional<QJsonObject> object = decodeObject(*reply, reason);
        if (!object) {
            done(ServiceError::decoding(reason));
            return;
        }
        // A 2xx status alone does not count as delivery. {} ends as "missing", {"ok": 1} as "not a
        // Boolean", and only a real false becomes rejected().
        const QJsonValue ok = object->value("ok");
        if (!ok.isBool()) {
            done(ServiceError::decoding(ok.isUndefined() ? QStringLiteral("\"ok\" is missing")
                                                         : QStringLiteral("\"ok\" is not a Boolean")));
            return;
        }
        if (!ok.toBool()) {
            done(ServiceError::rejected());
            return;
        }
        done(std::nullopt);
    };
    fetch(request, body, timeoutMilliseconds_, answered);
}
