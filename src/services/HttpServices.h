#pragma once

#include "services/Services.h"

#include <QUrl>

// The network variants of the two services: a GET of "update.json" and a
// POST of the message as JSON to "feedback", both one path component below
// a base address (/api and /api/ give /api/update.json).
//
// Requests go through one process-wide client on the main thread, with an
// 8-second time-out, and follow a redirect only to the same scheme, host and
// port. A base must be https with a host, http on a loopback address (a
// server on this computer), or a local file: address; anything else is
// refused before any byte leaves, since the messages carry contact details.
// TLS checks are never relaxed.

// The address of `name` one path component below `base`; none when the base
// may not be used (see above).
std::optional<QUrl> serviceAddress(const QUrl& base, const QString& name);

// How long a request may stay silent before it fails as timed out
// ("网络错误：超时（8 秒）"); tests give a shorter limit.
inline constexpr int serviceTimeoutMilliseconds = 8000;

class HTTPUpdateService final : public UpdateService {
public:
    explicit HTTPUpdateService(QUrl base, int timeoutMilliseconds = serviceTimeoutMilliseconds)
        : base_(std::move(base)), timeoutMilliseconds_(timeoutMilliseconds) {}
    const QUrl& base() const { return base_; }

    // The served record, or none when its version is the current one as a
    // string. It is information only (see UpdateInfo).
    void checkForUpdate(const QString& currentVersion, Done done) override;

private:
    QUrl base_;
    int timeoutMilliseconds_;
};

class HTTPFeedbackService final : public FeedbackService {
public:
    explicit HTTPFeedbackService(QUrl base, int timeoutMilliseconds = serviceTimeoutMilliseconds)
        : base_(std::move(base)), timeoutMilliseconds_(timeoutMilliseconds) {}
    const QUrl& base() const { return base_; }

    // Delivered only on a 2xx status whose reply is {"ok": true}; {"ok":
    // false} is ServiceError::rejected.
    void submit(const FeedbackPayload& payload, Done done) override;

private:
    QUrl base_;
    int timeoutMilliseconds_;
};
