/*
 * Turns the preferences record into JSON and back, driven by one table that pairs each key with
 * its member. Reading parses the text, retries with unreadable numbers turned to null if that
 * fails, visits the table to fill a default record, and then clamps the sizes and numbers. Writing
 * visits the same table over the caller's unknown keys, so both directions agree on names and
 * types. Migrating old layouts and templates is a separate step that decoding does not run; the
 * caller applies it to the decoded record.
 */
#include "store/Prefs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

// The single list that reading and writing walk: a member without a row here is neither loaded nor
// saved. The array size has to match the number of rows, because a larger size would still compile
// and leave entries with a null key and a null member pointer.
const std::array<PrefsField, 33>& prefsFields()
{
    static const std::array<PrefsField, 33> fields{{
        {"language", &Prefs::language},
        {"theme", &Prefs::theme},
        {"playMode", &Prefs::playMode},
        {"serviceBaseURL", &Prefs::serviceBaseURL},
        {"serviceNetworkEnabled", &Prefs::serviceNetworkEnabled},
        {"showServiceDebug", &Prefs::showServiceDebug},
        {"checkUpdates", &Prefs::checkUpdates},
        {"lastUpdateCheck", &Prefs::lastUpdateCheck},
        {"skippedUpdateVersion", &Prefs::skippedUpdateVersion},
        {"highestSeenVersion", &Prefs::highestSeenVersion},
        {"updateFailCount", &Prefs::updateFailCount},
        {"playheadFollowsHandle", &Prefs::playheadFollowsHandle},
        {"nameTemplate", &Prefs::nameTemplate},
        {"outputMode", &Prefs::outputMode},
        {"outputFolder", &Prefs::outputFolder},
        {"recentFolders", &Prefs::recentFolders},
        {"concurrency", &Prefs::concurrency},
        {"verifyAfterExport", &Prefs::verifyAfterExport},
        {"outputContainer", &Prefs::outputContainer},
        {"preserveCreationDate", &Prefs::preserveCreationDate},
        {"nameConflict", &Prefs::nameConflict},
        {"restoreLastProject", &Prefs::restoreLastProject},
        {"sidebarWidth", &Prefs::sidebarWidth},
        {"inspectorWidth", &Prefs::inspectorWidth},
        {"filmTrackH", &Prefs::filmTrackH},
        {"waveTrackH", &Prefs::waveTrackH},
        {"tracksVersion", &Prefs::tracksVersion},
        {"proxyEnabled", &Prefs::proxyEnabled},
        {"proxyMaxDays", &Prefs::proxyMaxDays},
        {"proxyFollowProject", &Prefs::proxyFollowProject},
        {"proxyMaxGB", &Prefs::proxyMaxGB},
        {"timelinePaneH", &Prefs::timelinePaneH},
        {"layoutVersion", &Prefs::layoutVersion},
    }};
    return fields;
}

namespace {

// JSON numbers carry no kind of their own once parsed, so an integer field
// takes a number only when it is whole and fits 64 bits: 2 and 2.0 are
// integers, 2.5 is not. Two different fallbacks tell a real value from the
// fallback.
std::optional<int64_t> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // 2.5 gives 0 and then 1, so it is refused; a stored 1 gives 1 both times and is taken.
    const qint64 first = value.toInteger(0);
    const qint64 second = value.toInteger(1);
    if (first != second)
        return std::nullopt;
    return first;
}

// All or nothing: one element that is not a string refuses the whole list, so the field keeps its
// default rather than a shortened list. An empty array is valid and gives an empty list.
std::optional<QStringList> textList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

// Takes the value when it has the field's type; false when it does not.
struct DecodeField {
    // Both references are only borrowed for the duration of the visit. The member's type picks the
    // overload, so a new alternative in PrefsField::Member needs one here and in EncodeField
    // before std::visit compiles.
    const QJsonValue& value;
    Prefs& prefs;

    bool operator()(QString Prefs::*member) const
    {
        if (!value.isString())
            return false;
        prefs.*member = value.toString();
        return true;
    }
    bool operator()(std::optional<QString> Prefs::*member) const
    {
        if (!value.isString())
            return false;
        prefs.*member = value.toString();
        return true;
    }
    bool operator()(bool Prefs::*member) const
    {
        if (!value.isBool())
            return false;
        prefs.*member = value.toBool();
        return true;
    }
    bool operator()(int64_t Prefs::*member) const
    {
        const auto whole = wholeNumber(value);
        if (!whole)
            return false;
        prefs.*member = *whole;
        return true;
    }
    // A whole number such as 240 is accepted too, since JSON does not tell it apart from 240.0.
    bool operator()(double Prefs::*member) const
    {
        if (!value.isDouble())
            return false;
        prefs.*member = value.toDouble();
        return true;
    }
    bool operator()(std::optional<double> Prefs::*member) const
    {
        if (!value.isDouble())
            return false;
        prefs.*member = value.toDouble();
        return true;
    }
    bool operator()(QStringList Prefs::*member) const
    {
        auto list = textList(value);
        if (!list)
            return false;
        prefs.*member = std::move(*list);
        return true;
    }
};

// Writes one field into the object. `ok` is shared by the visits of one encode() call and only
// ever goes from true to false, so a single bad number is still known at the end.
struct EncodeField {
    const Prefs& prefs;
    QJsonObject& object;
    const QString key;
    bool& ok;

    void putDouble(double number) const
    {
        // JSON has no form for NaN or infinity. The insert below still runs, but encode() discards
        // the object once `ok` is false.
        if (!std::isfinite(number))
            ok = false;
        object.insert(key, number);
    }
    void operator()(QString Prefs::*member) const { object.insert(key, prefs.*member); }
    void operator()(std::optional<QString> Prefs::*member) const
    {
        // An empty optional writes no key at all, which reads back as empty.
        if (prefs.*member)
            object.insert(key, *(prefs.*member));
    }
    void operator()(bool Prefs::*member) const { object.insert(key, prefs.*member); }
    // The cast matters where int64_t is `long`: QJsonValue has no constructor for that type, and
    // the choice between its others would be ambiguous.
    void operator()(int64_t Prefs::*member) const { object.insert(key, static_cast<qint64>(prefs.*member)); }
    void operator()(double Prefs::*member) const { putDouble(prefs.*member); }
    void operator()(std::optional<double> Prefs::*member) const
    {
        if (prefs.*member)
            putDouble(*(prefs.*member));
    }
    void operator()(QStringList Prefs::*member) const
    {
        object.insert(key, QJsonArray::fromStringList(prefs.*member));
    }
};

} // namespace

namespace {

// Letters belong to the set so that "1e400", "NaN" and "-Infinity" are each cut out as one token.
// Words such as true and null are cut out too, match neither pattern in isUnreadableNumber, and
// are copied unchanged.
bool isNumberCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+'
        || c == '.';
}

// A number the JSON grammar allows that no double holds (1e400, 1e-400), or
// a NaN or an infinity as some writers put them: values of the record's
// number fields that cannot be read.
bool isUnreadableNumber(const QByteArray& token)
{
    static const QRegularExpression grammar(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    if (grammar.match(QLatin1String(token)).hasMatch()) {
        bool readable = false;
        // Only the success flag counts here: the conversion reports failure when the number is out
        // of range.
        token.toDouble(&readable);
        return !readable;
    }
    static const QRegularExpression notANumber(QStringLiteral("^[+-]?(nan|inf|infinity)$"),
                                                QRegularExpression::CaseInsensitiveOption);
    return notANumber.match(QLatin1String(token)).hasMatch();
}

// Qt's parser refuses a whole document for one such number, which would
// reset every preference for one bad value. The same text with each of them
// as null, so that only its own field falls back; none when there is none.
std::optional<QByteArray> withUnreadableNumbersAsNull(const QByteArray& json)
{
    // A single pass with one bit of state, inside a string or not. Outside strings,
    // {"a":1e400,"b":2} becomes {"a":null,"b":2}; the same characters inside a string stay text.
    QByteArray result;
    result.reserve(json.size());
    bool replaced = false;
    bool inString = false;
    for (qsizetype at = 0; at < json.size();) {
        const char c = json[at];
        if (inString) {
            result += c;
            // An escaped character is copied together with its backslash, so \" does not end the
            // string. The bounds check covers text that breaks off right after a backslash.
            if (c == '\\' && at + 1 < json.size())
                result += json[++at];
            else if (c == '"')
                inString = false;
            ++at;
            continue;
        }
        if (c == '"') {
            inString = true;
            result += c;
            ++at;
            continue;
        }
        if (!isNumberCharacter(c)) {
            result += c;
            ++at;
            continue;
        }
        // The character at `at` has already passed the test, so the token holds at least one
        // character and the loop moves forward.
        qsizetype end = at;
        while (end < json.size() && isNumberCharacter(json[end]))
            ++end;
        const QByteArray token = json.mid(at, end - at);
        if (isUnreadableNumber(token)) {
            result += "null";
            replaced = true;
        } else {
            result += token;
        }
        at = end;
    }
    // With nothing replaced, a second parse would fail just like the first, so the caller keeps
    // its original error.
    if (!replaced)
        return std::nullopt;
    return result;
}

PrefsRecord readRecord(const QJsonObject& object)
{
    PrefsRecord record;
    // Starts as the full object and loses each known key in the loop; what remains is what this
    // version does not know. A known key is removed even when its value is refused, so the refused
    // value is not carried along as an unknown one.
    record.otherKeys = object;
    for (const PrefsField& field : prefsFields()) {
        const QLatin1String key(field.key);
        const QJsonValue value = object.value(key);
        record.otherKeys.remove(key);
        // The decoder leaves the member at its default when it refuses a value. "theme": 5
        // therefore keeps "warm" and raises the flag, while a missing or null theme keeps "warm"
        // without raising it.
        if (!std::visit(DecodeField{value, record.prefs}, field.member) && !value.isUndefined() && !value.isNull())
            record.valuesReplaced = true;
    }
    // Clamping does not raise valuesReplaced: a sidebarWidth of 900 becomes 520 and the flag stays
    // as it was.
    record.prefs = record.prefs.withinLimits();
    return record;
}

} // namespace

Prefs Prefs::fromJson(const QJsonObject& object)
{
    return readRecord(object).prefs;
}

// Numbers out of range move to the nearest limit, so a sidebarWidth of 50 becomes 196.
// lastUpdateCheck is cleared instead, and its test is written as a negated range so that NaN,
// which fails every comparison, is cleared as well.
Prefs Prefs::withinLimits() const
{
    using L = PrefsLimits;
    Prefs copy = *this;
    copy.sidebarWidth = std::clamp(copy.sidebarWidth, L::sidebarMinWidth, L::sidebarMaxWidth);
    copy.inspectorWidth = std::clamp(copy.inspectorWidth, L::inspectorMinWidth, L::inspectorMaxWidth);
    copy.timelinePaneH = std::clamp(copy.timelinePaneH, L::timelinePaneMinHeight, L::timelinePaneMaxHeight);
    copy.filmTrackH = std::clamp(copy.filmTrackH, L::filmTrackMinHeight, L::filmTrackMaxHeight);
    copy.waveTrackH = std::clamp(copy.waveTrackH, L::waveTrackMinHeight, L::waveTrackMaxHeight);
    copy.concurrency = std::clamp(copy.concurrency, L::concurrencyMin, L::concurrencyMax);
    // The template argument is spelled out because the literal 0 is an int and would not deduce to
    // the same type as the field.
    copy.updateFailCount = std::clamp<int64_t>(copy.updateFailCount, 0, L::updateFailCountMax);
    copy.proxyMaxDays = std::clamp<int64_t>(copy.proxyMaxDays, 1, L::proxyMaxDaysMax);
    copy.proxyMaxGB = std::clamp<int64_t>(copy.proxyMaxGB, 1, L::proxyMaxGBMax);
    // A check "in the future" would hold every later check back until then.
    if (copy.lastUpdateCheck && !(*copy.lastUpdateCheck >= 0 && *copy.lastUpdateCheck <= L::lastUpdateCheckMax))
        copy.lastUpdateCheck.reset();
    return copy;
}

// Unknown keys and the valuesReplaced flag are lost here; code that writes the record back needs
// decodeRecord() to keep them.
std::optional<Prefs> Prefs::decode(const QByteArray& json)
{
    if (std::optional<PrefsRecord> record = decodeRecord(json))
        return std::move(record->prefs);
    return std::nullopt;
}

std::optional<PrefsRecord> Prefs::decodeRecord(const QByteArray& json)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(json, &error);
    bool numbersUnread = false;
    // The rewrite is tried only after the strict parse fails. The second parse overwrites `error`,
    // so the check below judges whichever parse ran last.
    if (error.error != QJsonParseError::NoError) {
        if (const std::optional<QByteArray> lenient = withUnreadableNumbersAsNull(json)) {
            document = QJsonDocument::fromJson(*lenient, &error);
            // readRecord() counts null as no loss, so the replacement has to be remembered here to
            // reach valuesReplaced.
            numbersUnread = true;
        }
    }
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    PrefsRecord record = readRecord(document.object());
    // A value gave way to its default, as one of another type does.
    record.valuesReplaced = record.valuesReplaced || numbersUnread;
    return record;
}

std::optional<QByteArray> Prefs::encode(const QJsonObject& otherKeys) const
{
    // The caller's keys go in first, and the record's own keys are then stripped from them.
    // Without that, an old value in `otherKeys` would survive for an optional that is now empty,
    // because EncodeField writes nothing for it.
    QJsonObject object = otherKeys;
    // A key of the record that was absent (an optional one) stays absent.
    for (const PrefsField& field : prefsFields())
        object.remove(QLatin1String(field.key));
    bool ok = true;
    for (const PrefsField& field : prefsFields())
        std::visit(EncodeField{*this, object, QString::fromLatin1(field.key), ok}, field.member);
    if (!ok)
        return std::nullopt;
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Each size reset is tied to a version number that it then raises, so a second pass leaves later
// changes by the user alone. The template's old token is renamed before the comparison with the
// old default, so "{源名}_cut" also ends as "{原名}".
Prefs Prefs::normalized() const
{
    Prefs copy = *this;
    const Prefs defaults;
    // A record at layout 3 with a sidebar of 300 comes back with 240 and 256 at layout 4; one
    // already at 4 keeps its widths.
    if (copy.layoutVersion <= 3) {
        copy.sidebarWidth = defaults.sidebarWidth;
        copy.inspectorWidth = defaults.inspectorWidth;
        copy.layoutVersion = 4;
    }
    if (copy.tracksVersion <= 1) {
        copy.filmTrackH = defaults.filmTrackH;
        copy.waveTrackH = defaults.waveTrackH;
        copy.tracksVersion = 2;
    }
    // "{源名}" is the token's former spelling.
    copy.nameTemplate.replace(QStringLiteral("{源名}"), QStringLiteral("{原名}"));
    // "_cut" used to be part of the default; it is added only where an output
    // would replace its own source now.
    if (copy.nameTemplate == QStringLiteral("{原名}_cut") || copy.nameTemplate.isEmpty())
        copy.nameTemplate = QStringLiteral("{原名}");
    return copy;
}
