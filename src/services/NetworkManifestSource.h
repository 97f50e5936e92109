#pragma once

#include "services/UpdateChecker.h"
#include "services/UpdateVerifier.h"

#include <QNetworkReply>
#include <QObject>

class QNetworkAccessManager;

// Fetches the signed manifest over the network: "latest.json" and then
// "latest.sig" from the same folder, each a GET with no cache and its own
// time limit; checks the signature over the exact bytes served, then
// decodes. Redirects never go to a less safe scheme. Main thread only.
class NetworkManifestSource : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultTimeoutMilliseconds = 8000;
    // More than any manifest needs: a larger answer is refused.
    static constexpr qint64 maximumBodyBytes = 1 << 20;

    explicit NetworkManifestSource(QObject* parent = nullptr, int timeoutMilliseconds = defaultTimeoutMilliseconds);

    // Answers on a later turn of the loop, once; nothing is answered after
    // this object is gone.
    void fetch(const QUrl& manifestURL, const UpdateVerifier& verifier, UpdateChecker::Reply reply);

    // The failure text of a request that ended with `error`, or with the
    // HTTP status `httpStatus` (0: not an HTTP answer). Any status outside
    // 200..299 is a bad server answer, whatever the transport says.
    static QString describe(QNetworkReply::NetworkError error, int httpStatus, bool timedOut);

private:
    using BodyReply = std::function<void(std::optional<QByteArray> body, QString failure)>;
    void get(const QUrl& url, BodyReply reply);

    QNetworkAccessManager* network_;
    int timeoutMilliseconds_;
};
