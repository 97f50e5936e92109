/*
 * Converts an UpdateInfo to JSON and back, refusing an object whose fields have the wrong type.
 */
#include "services/UpdateInfo.h"

#include <QJsonValue>

QJsonObject UpdateInfo::toJson() const
{
    QJsonObject object{{"version", version}, {"notes", notes}, {"url", url}};
    // The key is left out rather than written as null; fromJson reads either as none.
    if (publishedAt)
        object.insert("publishedAt", *publishedAt);
    return object;
}

std::optional<UpdateInfo> UpdateInfo::fromJson(const QJsonObject& object, QString* reason)
{
    UpdateInfo info;
    // Pairs each key with the member it fills. The first bad key in this order ends the read, so
    // only that one is reported.
    const std::pair<const char*, QString*> required[] = {
        {"version", &info.version}, {"notes", &info.notes}, {"url", &info.url}};
    for (const auto& [key, field] : required) {
        const QJsonValue value = object.value(QString::fromLatin1(key));
        // An empty string passes. A number under "notes" gives the reason: "notes" is not a
        // string.
        if (!value.isString()) {
            if (reason)
                *reason = QStringLiteral("\"%1\" %2").arg(QString::fromLatin1(key),
                    value.isUndefined() ? QStringLiteral("is missing") : QStringLiteral("is not a string"));
            return std::nullopt;
        }
        *field = value.toString();
    }
    const QJsonValue published = object.value("publishedAt");
    if (published.isString()) {
        info.publishedAt = published.toString();
    } else if (!published.isUndefined() && !published.isNull()) {
        if (reason)
            *reason = QStringLiteral("\"publishedAt\" is not a string");
        return std::nullopt;
    }
    return info;
}
