#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// A release on offer, as the verified version manifest "latest.json"
// describes it. The JSON keys are the field names. Only the first three are
// required; the installer reads the digest, size and mirrors; the others are
// kept as they came.
struct UpdateManifest {
    UpdateManifest() = default;
    UpdateManifest(QString version, QString notes, QString url)
        : version(std::move(version)), notes(std::move(notes)), url(std::move(url))
    {
    }

    QString version; // dotted version text, e.g. "0.4.4"
    QString notes;   // release notes, shown as plain text
    QString url;     // the download page
    std::optional<QString> minOS;
    std::optional<QString> publishedAt; // kept as text, never parsed
    std::optional<QString> sha256;      // the package's digest in hexadecimal
    std::optional<int64_t> size;        // the package's size in bytes
    std::optional<QStringList> mirrors; // further package addresses, in order
    std::optional<QString> minSupportedVersion;
    std::optional<QString> keyId; // does not select a key: there is only one

    bool operator==(const UpdateManifest&) const = default;

    // The record, or none with `error` set to why not. One JSON object; a
    // required key missing, null or of the wrong type, or an optional key of
    // the wrong type (null counts as absent) fails the whole document. Keys
    // of no field are ignored.
    static std::optional<UpdateManifest> decode(const QByteArray& json, QString* error = nullptr);
    // One compact JSON object: the required keys always, the others when set.
    QByteArray encode() const;
};
