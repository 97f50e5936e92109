// The writer of the project document and its number and date forms. The form
// is fixed byte for byte so that files written here and by earlier versions
// of the program diff cleanly and read everywhere.
#include "model/ProjectFile.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <QTimeZone>
#include <array>
#include <charconv>
#include <map>
#include <vector>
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

// Writes one document, pretty-printed (depth counts two-space steps) or
// compact (no whitespace at all).
class Writer {
public:
    std::string text;
    std::string error;
    bool compact = false;

    void indent(int depth)
    {
        if (!compact)
            text.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    // What separates members and elements: a new line at `depth` when pretty.
    void breakLine(int depth)
    {
        if (compact)
            return;
        text += '\n';
        indent(depth);
    }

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

    void key(std::string_view name)
    {
        string(name);
        text += compact ? ":" : " : ";
    }

    // "[" ... "]" with each element on its own line; an empty array keeps the
    // blank, indented line between its brackets.
    template <typename Items, typename Each>
    void array(int depth, const Items& items, Each each)
    {
        text += '[';
        breakLine(depth + 1);
        bool first = true;
        for (const auto& item : items) {
            if (!first) {
                text += ',';
                breakLine(depth + 1);
            }
            first = false;
            each(item);
        }
        breakLine(depth);
        text += ']';
    }

    // "{" ... "}" with the first `knownCount` of `knownNames` (sorted; each
    // written by writeKnown(index)) and the `others`, kept as read, merged in
    // key order.
    template <std::size_t N, typename WriteKnown>
    void object(int depth, const std::array<std::string_view, N>& knownNames, std::size_t knownCount,
                WriteKnown writeKnown, const std::map<std::string, std::string>& others)
    {
        text += '{';
        std::size_t known = 0;
        auto other = others.begin();
        bool first = true;
        while (known < knownCount || other != others.end()) {
            if (!first)
                text += ',';
            first = false;
            breakLine(depth + 1);
            if (known < knownCount && (other == others.end() || knownNames[known] <= other->first)) {
                key(knownNames[known]);
                writeKnown(known++);
            } else {
                key(other->first);
                text += other->second;
                ++other;
            }
        }
        breakLine(depth);
        text += '}';
    }

    void entry(int depth, const ProjectFile::Entry& entry)
    {
        if (entry.damaged) {
            text += *entry.damaged;
            return;
        }
        static constexpr std::array<std::string_view, 4> names{"inPoint", "outPoint", "path", "segments"};
        object(depth, names, entry.segments ? 4 : 3, [&](std::size_t index) {
            switch (index) {
            case 0: number(entry.inPoint); break;
            case 1: number(entry.outPoint); break;
            case 2: string(entry.path); break;
            default:
                array(depth + 1, *entry.segments, [&](const std::vector<double>& pair) {
                    array(depth + 2, pair, [&](double value) { number(value); });
                });
            }
        }, entry.otherKeys);
    }

    void document(const ProjectFile& file)
    {
        static constexpr std::array<std::string_view, 4> names{"name", "savedAt", "sources", "version"};
        object(0, names, names.size(), [&](std::size_t index) {
            switch (index) {
            case 0: string(file.name); break;
            case 1: string(projectjson::formatDate(file.savedAt)); break;
            case 2: array(1, file.sources, [&](const ProjectFile::Entry& item) { entry(2, item); }); break;
            default: text += std::to_string(file.version);
            }
        }, file.otherKeys);
    }
};

} // namespace

ProjectFile::Encoded ProjectFile::encode(std::size_t maxBytes) const
{
    Encoded encoded;
    for (const bool compact : {false, true}) {
        Writer writer;
        writer.compact = compact;
        // About what an entry takes besides its path; growing a long document
        // step by step would copy it over and over.
        std::size_t estimate = 256;
        for (const Entry& entry : sources)
            estimate += 160 + entry.path.size() + (entry.damaged ? entry.damaged->size() : 0)
                + (entry.segments ? entry.segments->size() * 64 : 0);
        writer.text.reserve(std::min(estimate, maxBytes + 1));
        writer.document(*this);
        if (!writer.error.empty()) {
            encoded.error = writer.error;
            return encoded;
        }
        // A file the next read would refuse is never written: the compact
        // form holds the same document in about half the bytes.
        if (writer.text.size() <= maxBytes) {
            encoded.bytes = std::move(writer.text);
            return encoded;
        }
    }
    encoded.error = "the project would be larger than the " + std::to_string(maxBytes >> 20)
        + " MB a project file may hold";
    return encoded;
}
