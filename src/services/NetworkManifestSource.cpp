/*
 * Downloads a manifest and its signature and passes on the decoded manifest only if the signature
 * fits. fetch() chains two get() calls: the second starts once the first has delivered a body, and
 * the first failure ends the chain with its text. get() applies the time and size limits, and
 * describe() turns what went wrong into the text for the user. The replies hang off network_, a
 * child of this object, so requests under way end with it.
 */
#include "services/NetworkManifestSource.h"

#include "services/ServiceError.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

NetworkManifestSource::NetworkManifestSource(QObject* parent, int timeoutMilliseconds)
    : QObject(parent), network_(new QNetworkAccessManager(this)), timeoutMilliseconds_(timeoutMilliseconds)
{
    // A redirect from https to http ends with InsecureRedirectError, which describe() reports as a
    // bad server answer.
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

void NetworkManifestSource::fetch(const QUrl& manifestURL, const UpdateVerifier& verifier, UpdateChecker::Reply reply)
{
    const QUrl signatureURL = UpdateChecker::signatureURL(manifestURL);
    get(manifestURL, [this, signatureURL, verifier, reply](std::optional<QByteArray> manifest, QString failure) {
        // Without a manifest there is nothing to check, so the signature is not requested.
        if (!manifest) {
            reply(ManifestAnswer{std::nullopt, failure});
            return;
        }
        get(signatureURL, [verifier, reply, manifest = *manifest](std::optional<QByteArray> signature, QString failure) {
            if (!signature) {
                reply(ManifestAnswer{std::nullopt, failure});
                return;
            }
            // Read as UTF-8 text with its outer white space gone; what is
            // left must be pure base64.
            const QByteArray text = QString::fromUtf8(*signature).trimmed().toUtf8();
            // Verified before decoding, so that UpdateManifest::decode() never sees bytes the
            // signature does not cover. The raw body is checked, since decoding and writing the
            // JSON again could change its bytes.
            if (!verifier.verify(manifest, text)) {
                reply(ManifestAnswer{std::nullopt, UpdateChecker::badSignatureText});
                return;
            }
            QString decodeError;
            std::optional<UpdateManifest> decoded = UpdateManifest::decode(manifest, &decodeError);
            if (!decoded) {
                reply(ManifestAnswer{std::nullopt, decodeError});
                return;
            }
            reply(ManifestAnswer{std::move(decoded), QString()});
        });
    });
}

// Calls `reply` with a body and an empty text, or with no body and the reason.
void NetworkManifestSource::get(const QUrl& url, BodyReply reply)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply* answer = network_->get(request);

    // One limit for the whole request, whatever trickles in.
    auto* timer = new QTimer(answer);
    timer->setSingleShot(true);
    // The two flags record why abort() was called; the reply itself shows OperationCanceledError
    // in both cases.
    auto timedOut = std::make_shared<bool>(false);
    auto tooLarge = std::make_shared<bool>(false);
    connect(timer, &QTimer::timeout, answer, [answer, timedOut] {
        *timedOut = true;
        answer->abort();
    });
    // The timer is a child of the reply and is deleted along with it. It is not restarted when
    // data arrives, so a server that sends slowly but steadily still runs into the limit.
    timer->start(timeoutMilliseconds_);
    connect(answer, &QNetworkReply::downloadProgress, answer, [answer, tooLarge](qint64 received, qint64) {
        if (received > maximumBodyBytes) {
            *tooLarge = true;
            answer->abort();
        }
    });
    // With `this` as the context the connection ends with this object, which protects the `this`
    // that the callback in fetch() captured.
    connect(answer, &QNetworkReply::finished, this, [answer, reply, timedOut, tooLarge] {
        answer->deleteLater();
        const QVariant status = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // 0 stands for a reply without an HTTP status, such as a connection that failed early;
        // statusOk lets it pass so that the network error decides.
        const int httpStatus = status.isValid() ? status.toInt() : 0;
        const bool statusOk = httpStatus == 0 || (httpStatus >= 200 && httpStatus <= 299);
        // Comes before describe(), which knows nothing of the size limit and would show the abort
        // as a numbered network error.
        if (*tooLarge) {
            reply(std::nullopt, QStringLiteral("服务器返回异常"));
            return;
        }
        if (answer->error() != QNetworkReply::NoError || !statusOk) {
            reply(std::nullopt, describe(answer->error(), httpStatus, *timedOut));
            return;
        }
        reply(answer->readAll(), QString());
    });
}

QString NetworkManifestSource::describe(QNetworkReply::NetworkError error, int httpStatus, bool timedOut)
{
    using E = QNetworkReply::NetworkError;
    if (timedOut || error == E::TimeoutError)
        return timeoutText(defaultTimeoutMilliseconds);
    if (httpStatus != 0 && (httpStatus < 200 || httpStatus > 299))
        return QStringLiteral("服务器返回异常");
    // Reached only with no HTTP status or one within 200..299, so the cause lies in the transport.
    switch (error) {
    case E::SslHandshakeFailedError:
        return QStringLiteral("TLS 证书错误");
    case E::InsecureRedirectError:
    case E::TooManyRedirectsError:
    case E::ProtocolInvalidOperationError:
    case E::ProtocolFailure:
    case E::UnknownContentError:
        return QStringLiteral("服务器返回异常");
    case E::NetworkSessionFailedError:
    case E::TemporaryNetworkFailureError:
    case E::BackgroundRequestNotAllowedError:
        return QStringLiteral("没有网络");
    case E::HostNotFoundError:
        return QStringLiteral("域名解析失败");
    case E::ConnectionRefusedError:
        return QStringLiteral("无法连接服务器");
    default:
        // Errors without a text of their own show Qt's number: RemoteHostClosedError, for example,
        // ends in 2.
        return QStringLiteral("网络错误 ") + QString::number(static_cast<int>(error));
    }
}
