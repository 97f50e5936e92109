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

std::string stringOr(const QJsonObject& object, const char* key, const std::string& fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString().toStdString() : fallback;
}

// One segment as the file gives it: an array whose first two elements are
// numbers (In and Out; anything after them is dropped), or an object with
// numeric "in" and "out" (or "inPoint" and "outPoint", the entry's own
// names). `whole` turns false when that reading leaves something out or
// reshapes the segment, so the file would change by being written back.
std::optional<std::pair<double, double>> rangeOf(const QJsonValue& value, bool& whole)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        if (array.size() < 2 || !array.at(0).isDouble() || !array.at(1).isDouble()) {
            whole = false;
            return std::nullopt;
        }
        if (array.size() > 2)
            whole = false;
        return std::pair(array.at(0).toDouble(), array.at(1).toDouble());
    }
    whole = false;
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    for (const auto& [in, out] : {std::pair("in", "out"), std::pair("inPoint", "outPoint")}) {
        const QJsonValue start = object.value(QLatin1String(in));
        const QJsonValue end = object.value(QLatin1String(out));
        if (start.isDouble() && end.isDouble())
            return std::pair(start.toDouble(), end.toDouble());
    }
    return std::nullopt;
}

// "segments": every segment that reads; absent when it is not an array.
std::optional<std::vector<std::vector<double>>> segmentsOf(const QJsonValue& value, bool& whole)
{
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isArray()) {
        whole = false;
        return std::nullopt;
    }
    std::vector<std::vector<double>> segments;
    for (const QJsonValue& inner : value.toArray()) {
        if (const std::optional<std::pair<double, double>> range = rangeOf(inner, whole))
            segments.push_back({range->first, range->second});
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

// A number member of an entry: missing gives the default; any other type
// gives it too, and the entry then does not read whole.
double numberOr(const QJsonObject& object, const char* key, double fallback, bool& whole)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isDouble())
        return value.toDouble();
    if (!value.isUndefined())
        whole = false;
    return fallback;
}

ProjectFile::Entry entryOf(const QJsonObject& object, bool& whole)
{
    ProjectFile::Entry entry;
    entry.path = stringOr(object, "path", "");
    entry.inPoint = numberOr(object, "inPoint", 0, whole);
    entry.outPoint = numberOr(object, "outPoint", 0, whole);
    entry.segments = segmentsOf(object.value(QLatin1String("segments")), whole);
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
    // beyond that is not known here. A version that is no version number at
    // all (a text, a null, a fraction below 1) says as little.
    const QJsonValue version = top.value(QLatin1String("version"));
    const std::optional<int64_t> versionNumber = integerOf(version);
    file.version = versionNumber.value_or(currentVersion);
    if (version.isDouble() && version.toDouble() > static_cast<double>(currentVersion)) {
        decoded.fullyUnderstood = false;
        decoded.newerVersion = true;
    } else if (!version.isUndefined() && versionNumber != currentVersion) {
        decoded.fullyUnderstood = false;
    }
    file.savedAt = now;
    const QJsonValue savedAt = top.value(QLatin1String("savedAt"));
    if (savedAt.isString()) {
        if (auto date = projectjson::parseDate(savedAt.toString().toStdString()))
            file.savedAt = *date;
    }
    file.name = stringOr(top, "name", untitledName());

    // "name" and "savedAt" are made anew by every save, so a value of
    // another type there loses nothing; anything else that does not read as
    // it stands makes the file one read only in part.
    bool whole = true;
    const QJsonValue sources = top.value(QLatin1String("sources"));
    if (sources.isArray()) {
        // One damaged element must not cost the others: it is kept as it
        // stands and written back, so a later version or a repair by hand
        // still has it.
        for (const QJsonValue& element : sources.toArray()) {
            if (element.isObject() && element.toObject().value(QLatin1String("path")).isString()) {
                file.sources.push_back(entryOf(element.toObject(), whole));
            } else {
                Entry damaged;
                damaged.damaged = compactText(element);
                file.sources.push_back(std::move(damaged));
            }
        }
    } else if (!sources.isUndefined()) {
        whole = false;
    }
    // Of a key named twice the parser kept one: the other would be lost.
    if (!whole || projectjson::hasDuplicateKeys(bytes))
        decoded.fullyUnderstood = false;
    file.otherKeys = otherKeysOf(top, {"version", "savedAt", "name", "sources"});
    decoded.file = std::move(file);
    return decoded;
}
