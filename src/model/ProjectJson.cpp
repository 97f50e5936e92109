// The writer of the project document and its number and date forms. The form
// is fixed byte for byte so that files written here and by earlier versions
// of the program diff cleanly and read everywhere.
#include "model/ProjectFile.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <QTimeZone>
#include <charconv>
#include <cmath>

namespace projectjson {

std::string formatNumber(double value)
{
    if (value == 0)
        return std::signbit(value) ? "-0" : "0";
    // to_chars gives the shortest text that reads back to the same double in
    // either form: the plain one in between, the exponent form (sign and at
    // least two digits) at the ends.
    const double magnitude = std::fabs(value);
    const auto format = magnitude < 1e-4 || magnitude >= 9007199254740992.0 ? std::chars_format::scientific
                                                                             : std::chars_format::fixed;
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, format).ptr;
    return std::string(buffer, end);
}

std::string formatDate(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")).toStdString();
}

std::optional<QDateTime> parseDate(std::string_view text)
{
    // ASCII digits only, and the whole text: no line feed after the zone.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral(
        R"(([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(Z|([+-])([0-9]{2}):([0-9]{2})))")));
    const QRegularExpressionMatch match
        = form.match(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (!match.hasMatch())
        return std::nullopt;
    auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDate day(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (match.hasCaptured(8)) {
        const int hours = number(9);
        const int minutes = number(10);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (match.captured(8) == QLatin1String("-") ? -1 : 1);
    }
    const QDateTime moment(day, time, QTimeZone(offsetSeconds));
    if (!moment.isValid())
        return std::nullopt;
    return moment.toUTC();
}

} // namespace projectjson

namespace {

// Writes one pretty-printed document; depth counts two-space steps.
class Writer {
public:
    std::string text;
    std::string error;

    void indent(int depth) { text.append(static_cast<std::size_t>(depth) * 2, ' '); }

    void string(std::string_view value)
    {
        // A file name that is not valid UTF-8 must not make the whole
        // document unreadable: such bytes become U+FFFD. Plain ASCII, the
        // keys and most paths, is valid as it stands and skips the round trip.
        const bool ascii = std::all_of(value.begin(), value.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        std::string converted;
        if (!ascii)
            converted = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).toStdString();
        const std::string_view utf8 = ascii ? value : std::string_view(converted);
        text += '"';
        for (const char c : utf8) {
            const auto byte = static_cast<unsigned char>(c);
            switch (c) {
            case '"': text += "\\\""; break;
            case '\\': text += "\\\\"; break;
            case '/': text += "\\/"; break;
            case '\n': text += "\\n"; break;
            case '\r': text += "\\r"; break;
            case '\t': text += "\\t"; break;
            case '\b': text += "\\b"; break;
            case '\f': text += "\\f"; break;
            default:
                if (byte < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                    text += escape;
                } else {
                    text += c;
                }
            }
        }
        text += '"';
    }

    void number(double value)
    {
        if (!std::isfinite(value)) {
            if (error.empty())
                error = "a time in the project is not a finite number";
            text += '0';
            return;
        }
        text += projectjson::formatNumber(value);
    }

    void key(int depth, const char* name)
    {
        indent(depth);
        string(name);
        text += " : ";
    }

    // "[" ... "]" with each element on its own line; an empty array keeps the
    // blank, indented line between its brackets.
    template <typename Items, typename Each>
    void array(int depth, const Items& items, Each each)
    {
        text += "[\n";
        indent(depth + 1);
        bool first = true;
        for (const auto& item : items) {
            if (!first) {
                text += ",\n";
                indent(depth + 1);
            }
            first = false;
            each(item);
        }
        text += '\n';
        indent(depth);
        text += ']';
    }

    void entry(int depth, const ProjectFile::Entry& entry)
    {
        if (entry.damaged) {
            text += *entry.damaged;
            return;
        }
        text += "{\n";
        key(depth + 1, "inPoint");
        number(entry.inPoint);
        text += ",\n";
        key(depth + 1, "outPoint");
        number(entry.outPoint);
        text += ",\n";
        key(depth + 1, "path");
        string(entry.path);
        if (entry.segments) {
            text += ",\n";
            key(depth + 1, "segments");
            array(depth + 1, *entry.segments, [&](const std::vector<double>& pair) {
                array(depth + 2, pair, [&](double value) { number(value); });
            });
        }
        text += '\n';
        indent(depth);
        text += '}';
    }
};

} // namespace

ProjectFile::Encoded ProjectFile::encode() const
{
    Writer writer;
    // About what an entry takes besides its path; growing a long document
    // step by step would copy it over and over.
    std::size_t estimate = 256;
    for (const Entry& entry : sources)
        estimate += 160 + entry.path.size() + (entry.damaged ? entry.damaged->size() : 0)
            + (entry.segments ? entry.segments->size() * 64 : 0);
    writer.text.reserve(estimate);
    writer.text += "{\n";
    writer.key(1, "name");
    writer.string(name);
    writer.text += ",\n";
    writer.key(1, "savedAt");
    writer.string(projectjson::formatDate(savedAt));
    writer.text += ",\n";
    writer.key(1, "sources");
    writer.array(1, sources, [&](const Entry& entry) { writer.entry(2, entry); });
    writer.text += ",\n";
    writer.key(1, "version");
    writer.text += std::to_string(version);
    writer.text += "\n}";

    Encoded encoded;
    if (!writer.error.empty())
        encoded.error = writer.error;
    else
        encoded.bytes = std::move(writer.text);
    return encoded;
}
