#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// What the unsigned update service says is the newest version. It is
// information only: nothing in it is verified, so it never drives an alert,
// a download or a link (the signed manifest of the update checker does).
struct UpdateInfo {
    QString version;
    QString notes;
    QString url; // text, never opened
    std::optional<QString> publishedAt;

    bool operator==(const UpdateInfo&) const = default;

    QJsonObject toJson() const; // publishedAt left out when absent
    // "version", "notes" and "url" must be strings; "publishedAt" a string,
    // null or absent. Other members are ignored. The reason on failure.
    static std::optional<UpdateInfo> fromJson(const QJsonObject& object, QString* reason = nullptr);
};
