#include "model/ProjectFile.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

std::vector<std::pair<double, double>> ProjectFile::Entry::segmentPairs() const
{
    std::vector<std::pair<double, double>> pairs;
    if (segments) {
        // An inner array with fewer than two numbers names no range: it is passed over.
        for (const std::vector<double>& inner : *segments) {
            if (inner.size() >= 2)
                pairs.emplace_back(inner[0], inner[1]);
        }
    }
    if (pairs.empty())
        pairs.emplace_back(inPoint, outPoint);
    return pairs;
}

namespace {

std::optional<int64_t> integerOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number
        || std::fabs(number) > static_cast<double>(std::numeric_limits<int64_t>::max() / 2))
        return std::nullopt;
    return static_cast<int64_t>(number);
}

double numberOr(const QJsonObject& object, const char* key, double fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : fallback;
}

std::string stringOr(const QJsonObject& object, const char* key, const std::string& fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString().toStdString() : fallback;
}

// "segments" is taken only when it is an array of arrays of numbers.
std::optional<std::vector<std::vector<double>>> segmentsOf(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    std::vector<std::vector<double>> segments;
    for (const QJsonValue& innerValue : value.toArray()) {
        if (!innerValue.isArray())
            return std::nullopt;
        std::vector<double> inner;
        for (const QJsonValue& number : innerValue.toArray()) {
            if (!number.isDouble())
                return std::nullopt;
            inner.push_back(number.toDouble());
        }
        segments.push_back(std::move(inner));
    }
    return segments;
}

// A JSON value as compact text; a bare value is written through a one-element array.
std::string compactText(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString();
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2).toStdString();
}

// Members other than `known`, as compact text, to be written back as read.
std::map<std::string, std::string> otherKeysOf(const QJsonObject& object, std::initializer_list<const char*> known)
{
    std::map<std::string, std::string> others;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        if (std::none_of(known.begin(), known.end(), [&](const char* name) { return key == QLatin1String(name); }))
            others.emplace(key.toStdString(), compactText(it.value()));
    }
    return others;
}

ProjectFile::Entry entryOf(const QJsonObject& object)
{
    ProjectFile::Entry entry;
    entry.path = stringOr(object, "path", "");
    entry.inPoint = numberOr(object, "inPoint", 0);
    entry.outPoint = numberOr(object, "outPoint", 0);
    entry.segments = segmentsOf(object.value(QLatin1String("segments")));
    entry.otherKeys = otherKeysOf(object, {"path", "inPoint", "outPoint", "segments"});
    return entry;
}

} // namespace

ProjectFile::Decoded ProjectFile::decode(std::string_view bytes, const QDateTime& now)
{
    Decoded decoded;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        decoded.error = "the file is not a project (not JSON: " + parseError.errorString().toStdString() + ")";
        return decoded;
    }
    if (!document.isObject()) {
        decoded.error = "the file is not a project (no JSON object at the top)";
        return decoded;
    }
    const QJsonObject top = document.object();

    ProjectFile file;
    // A newer version is read as this one, as far as it goes; what it holds
    // beyond that is not known here.
    file.version = integerOf(top.value(QLatin1String("version"))).value_or(currentVersion);
    if (file.version > currentVersion)
        decoded.fullyUnderstood = false;
    file.savedAt = now;
    const QJsonValue savedAt = top.value(QLatin1String("savedAt"));
    if (savedAt.isString()) {
        if (auto date = projectjson::parseDate(savedAt.toString().toStdString()))
            file.savedAt = *date;
    }
    file.name = stringOr(top, "name", untitledName());

    // One damaged element must not cost the others: it is kept as it stands
    // and written back, so a later version or a repair by hand still has it.
    const QJsonValue sources = top.value(QLatin1String("sources"));
    if (sources.isArray()) {
        for (const QJsonValue& element : sources.toArray()) {
            if (element.isObject() && element.toObject().value(QLatin1String("path")).isString()) {
                file.sources.push_back(entryOf(element.toObject()));
            } else {
                Entry damaged;
                damaged.damaged = compactText(element);
                file.sources.push_back(std::move(damaged));
            }
        }
    } else if (!sources.isUndefined() && !sources.isNull()) {
        decoded.fullyUnderstood = false;
    }
    file.otherKeys = otherKeysOf(top, {"version", "savedAt", "name", "sources"});
    decoded.file = std::move(file);
    return decoded;
}
