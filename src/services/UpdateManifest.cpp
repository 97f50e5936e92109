/*
 * Turns manifest JSON into an UpdateManifest and back. decode runs the reads of a ManifestReader
 * over one parsed object without testing each result, then asks once for the fault; a fault
 * discards the half-filled record. encode writes the fields again, leaving out optional ones that
 * are unset. Values are checked for their JSON type only, so an empty version or a negative size
 * passes here.
 */
#include "services/UpdateManifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <limits>

namespace {

// Reads the manifest's keys one by one; the first fault is kept and every
// later read is skipped.
class ManifestReader {
public:
    // Holds a reference, not a copy: the object must outlive the reader, as the named local in
    // decode does.
    explicit ManifestReader(const QJsonObject& object) : object_(object) {}

    QString required(const char* key)
    {
        const QJsonValue value = object_.value(QLatin1String(key));
        if (!value.isString()) {
            // A null counts as missing here, and the caller gets an empty string that only fault()
            // marks as a failure.
            fail(value.isUndefined() || value.isNull() ? QStringLiteral("缺少 %1") : QStringLiteral("%1 类型不符"), key);
            return {};
        }
        return value.toString();
    }

    // None means absent or null without a fault, or a wrong type with one; fault() tells the two
    // apart.
    std::optional<QString> text(const char* key)
    {
        const QJsonValue value = object_.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString()) {
            fail(QStringLiteral("%1 类型不符"), key);
            return std::nullopt;
        }
        return value.toString();
    }

    std::optional<int64_t> integer(const char* key)
    {
        const QJsonValue value = object_.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        // Whole numbers within 64 bits only; a fraction or a number in
        // quotes is a fault, not a size.
        constexpr qint64 notWhole = std::numeric_limits<qint64>::min();
        const qint64 whole = value.isDouble() ? value.toInteger(notWhole) : notWhole;
        // notWhole stands for failure but is also the valid number -2^63, so the second test lets
        // that number through. 1.5 and "12" both arrive as notWhole and fail; 1048576 is returned
        // as it is.
        if (whole == notWhole && !(value.isDouble() && value.toDouble() == static_cast<double>(notWhole))) {
            fail(QStringLiteral("%1 类型不符"), key);
            return std::nullopt;
        }
        return whole;
    }

    std::optional<QStringList> texts(const char* key)
    {
        const QJsonValue value = object_.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isArray()) {
            fail(QStringLiteral("%1 类型不符"), key);
            return std::nullopt;
        }
        QStringList list;
        for (const QJsonValue& item : value.toArray()) {
            // One item that is not a string, null included, fails the whole list. An empty array
            // gives an empty list, not none.
            if (!item.isString()) {
                fail(QStringLiteral("%1 类型不符"), key);
                return std::nullopt;
            }
            list.append(item.toString());
        }
        return list;
    }

    const std::optional<QString>& fault() const { return fault_; }

private:
    void fail(const QString& pattern, const char* key)
    {
        // Keeps the first fault: with both version and size bad, the text names version, which
        // decode reads first.
        if (!fault_)
            fault_ = QStringLiteral("更新清单格式错误：") + pattern.arg(QLatin1String(key));
    }

    const QJsonObject& object_;
    std::optional<QString> fault_;
};

} // namespace

std::optional<UpdateManifest> UpdateManifest::decode(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // A top-level array parses without error, so the object test is needed as well.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error != nullptr)
            *error = QStringLiteral("更新清单格式错误：不是 JSON 对象");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    ManifestReader reader(object);
    UpdateManifest manifest;
    manifest.version = reader.required("version");
    manifest.notes = reader.required("notes");
    manifest.url = reader.required("url");
    manifest.minOS = reader.text("minOS");
    manifest.publishedAt = reader.text("publishedAt");
    manifest.sha256 = reader.text("sha256");
    manifest.size = reader.integer("size");
    manifest.mirrors = reader.texts("mirrors");
    manifest.minSupportedVersion = reader.text("minSupportedVersion");
    manifest.keyId = reader.text("keyId");
    if (reader.fault()) {
        if (error != nullptr)
            *error = *reader.fault();
        return std::nullopt;
    }
    return manifest;
}

QByteArray UpdateManifest::encode() const
{
    // QJsonObject sorts its keys and decode drops unknown ones, so the bytes can differ from those
    // decoded, and a signature over the original need not fit them.
    QJsonObject object{{QStringLiteral("version"), version},
                       {QStringLiteral("notes"), notes},
                       {QStringLiteral("url"), url}};
    const auto put = [&object](const char* key, const std::optional<QString>& value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    put("minOS", minOS);
    put("publishedAt", publishedAt);
    put("sha256", sha256);
    if (size)
        object.insert(QStringLiteral("size"), static_cast<qint64>(*size));
    if (mirrors)
        object.insert(QStringLiteral("mirrors"), QJsonArray::fromStringList(*mirrors));
    put("minSupportedVersion", minSupportedVersion);
    put("keyId", keyId);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
