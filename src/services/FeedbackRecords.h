#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>

// One feedback message as the user sent it. Its JSON form has exactly these
// six string members; a reader requires all six and ignores any other.
struct FeedbackPayload {
    QString kind; // "bug", "idea" or "other"
    QString title;
    QString body;
    QString contact; // may be empty
    QString appVersion;
    QString os;

    bool operator==(const FeedbackPayload&) const = default;

    QJsonObject toJson() const;
    static std::optional<FeedbackPayload> fromJson(const QJsonValue& value);
};

// One queued message. Its identity and creation time never change; only the
// count of failed deliveries grows.
struct QueuedFeedback {
    QUuid id;
    QDateTime createdAt;
    int64_t attempts = 0;
    FeedbackPayload payload;

    bool operator==(const QueuedFeedback&) const = default;

    // {"attempts", "createdAt" (seconds since 2001-01-01 UTC), "id" (upper
    // case, 36 characters), "payload"}; the reader takes the id in either case.
    QJsonObject toJson() const;
    static std::optional<QueuedFeedback> fromJson(const QJsonValue& value);
};

// Times in the queue file count from 2001-01-01 00:00:00 UTC, to the
// millisecond.
double secondsSinceReferenceDate(const QDateTime& time);
QDateTime dateFromReferenceSeconds(double seconds);
