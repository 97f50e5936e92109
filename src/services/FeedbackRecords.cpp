/*
 * Turns queued feedback into JSON objects and back, with dates stored as seconds from a fixed UTC
 * instant. Reading is strict: a missing member or one of the wrong type refuses the whole entry,
 * while unknown members are ignored. An entry reads its own fields first, then hands the nested
 * object to the payload's reader. The range checks come before the conversions that depend on
 * them.
 */
#include "services/FeedbackRecords.h"

#include <cmath>

namespace {

const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

std::optional<QString> stringMember(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// The canonical 8-4-4-4-12 form only, in either case: no braces, no other
// spelling that QUuid would also take.
std::optional<QUuid> uuidFromCanonical(const QString& text)
{
    // 32 hex digits and 4 hyphens make 36 characters. Text that cannot be parsed gives a null id,
    // whose printed form then differs from the text.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.toString(QUuid::WithoutBraces).compare(text, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return id;
}

} // namespace

double secondsSinceReferenceDate(const QDateTime& time)
{
    return double(referenceDate().msecsTo(time)) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    // Rounds instead of truncating, since a decimal fraction times 1000 can land just below the
    // whole millisecond. The caller must pass a finite value whose milliseconds fit 64 bits.
    return referenceDate().addMSecs(std::llround(seconds * 1000.0));
}

QJsonObject FeedbackPayload::toJson() const
{
    return QJsonObject{
        {"kind", kind},       {"title", title},           {"body", body},
        {"contact", contact}, {"appVersion", appVersion}, {"os", os},
    };
}

std::optional<FeedbackPayload> FeedbackPayload::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    FeedbackPayload payload;
    const std::pair<const char*, QString*> members[] = {
        {"kind", &payload.kind},       {"title", &payload.title},           {"body", &payload.body},
        {"contact", &payload.contact}, {"appVersion", &payload.appVersion}, {"os", &payload.os},
    };
    for (const auto& [key, field] : members) {
        std::optional<QString> text = stringMember(object, QString::fromLatin1(key));
        // An empty string passes; only an absent or non-string member refuses.
        if (!text)
            return std::nullopt;
        *field = *text;
    }
    return payload;
}

QJsonObject QueuedFeedback::toJson() const
{
    return QJsonObject{
        {"attempts", qint64(attempts)},
        {"createdAt", secondsSinceReferenceDate(createdAt)},
        {"id", id.toString(QUuid::WithoutBraces).toUpper()},
        {"payload", payload.toJson()},
    };
}

std::optional<QueuedFeedback> QueuedFeedback::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue attempts = object.value("attempts");
    const QJsonValue createdAt = object.value("createdAt");
    const QJsonValue id = object.value("id");
    if (!attempts.isDouble() || !createdAt.isDouble() || !id.isString())
        return std::nullopt;
    // An integer, and one a double holds exactly.
    const double count = attempts.toDouble();
    // 3.0 passes and 2.5 does not; NaN fails the first test, infinity the second. Negative counts
    // are accepted. The bound, 2^53, also keeps the cast to int64_t below in range.
    if (count != std::trunc(count) || std::fabs(count) > 9007199254740992.0)
        return std::nullopt;
    const double seconds = createdAt.toDouble();
    // At most 1e14 milliseconds either way, well within what the rounding can return.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e11)
        return std::nullopt;
    const std::optional<QUuid> uuid = uuidFromCanonical(id.toString());
    std::optional<FeedbackPayload> payload = FeedbackPayload::fromJson(object.value("payload"));
    if (!uuid || !payload)
        return std::nullopt;
    return QueuedFeedback{*uuid, dateFromReferenceSeconds(seconds), int64_t(count), std::move(*payload)};
}
