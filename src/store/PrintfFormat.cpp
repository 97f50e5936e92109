/*
 * Expands a printf-style format against a list of typed arguments without calling printf, so the
 * user's locale has no influence. formatPrintf walks the format once, left to right, and parses
 * what follows a percent sign into a Spec. A known conversion takes the next argument in order,
 * turns it into text through plainText, asInteger or doubleText, and passes that through pad for
 * sign and width. A text argument under a numeric conversion goes in as text and is not parsed.
 */
#include "store/PrintfFormat.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

// A precision of -1 means none was written, which differs from 0: %f then uses six decimals, while
// %.f and %.0f use none.
struct Spec {
    bool leftAlign = false;
    bool zeroPad = false;
    bool plusSign = false;
    bool spaceSign = false;
    int width = 0;
    int precision = -1;
    QChar conversion;
};

QString doubleText(double value, QChar conversion, int precision)
{
    // NaN and the infinities are spelled here, so to_chars only ever sees finite values and no
    // sign is written for NaN.
    if (std::isnan(value))
        return conversion.isUpper() ? QStringLiteral("NAN") : QStringLiteral("nan");
    if (std::isinf(value)) {
        const QString inf = conversion.isUpper() ? QStringLiteral("INF") : QStringLiteral("inf");
        return value < 0 ? QLatin1Char('-') + inf : inf;
    }
    std::chars_format form = std::chars_format::fixed;
    if (conversion == u'e' || conversion == u'E')
        form = std::chars_format::scientific;
    else if (conversion == u'g' || conversion == u'G')
        form = std::chars_format::general;
    // Six is printf's default precision for these conversions.
    if (precision < 0)
        precision = 6;
    // %g counts significant digits, and zero of them is read as one, as in printf.
    if ((conversion == u'g' || conversion == u'G') && precision == 0)
        precision = 1;
    // Fixed notation of a huge value needs up to ~310 digits plus the precision.
    std::vector<char> buffer(static_cast<size_t>(400 + precision));
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, form, precision);
    if (result.ec != std::errc())
        return {};
    QString text = QString::fromLatin1(buffer.data(), static_cast<qsizetype>(result.ptr - buffer.data()));
    // to_chars writes lower case only, so 1e+06 becomes 1E+06 here for %E and %G.
    return conversion.isUpper() ? text.toUpper() : text;
}

QString plainText(const FormatArg& arg)
{
    const auto& value = arg.value();
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    if (const auto* integer = std::get_if<int64_t>(&value))
        return QString::number(*integer);
    const double number = std::get<double>(value);
    // Without a precision, to_chars writes the shortest digits that read back as the same double:
    // 0.1 gives 0.1, with no trailing zeros. 64 characters are ample for that form.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(result.ptr - buffer.data()));
}

int64_t asInteger(const FormatArg& arg)
{
    const auto& value = arg.value();
    if (const auto* integer = std::get_if<int64_t>(&value))
        return *integer;
    if (const auto* number = std::get_if<double>(&value)) {
        // This test comes before the limits below, so an infinity gives 0 and not the largest
        // integer.
        if (!std::isfinite(*number))
            return 0;
        // Casting a double outside the int64_t range is undefined behaviour, so both ends are cut
        // off before the cast. The cast itself drops the fraction: 2.9 gives 2 and -2.9 gives -2.
        if (*number >= 9.2233720368547748e18)
            return INT64_MAX;
        if (*number <= -9.2233720368547748e18)
            return INT64_MIN;
        return static_cast<int64_t>(*number);
    }
    return std::get<QString>(value).toLongLong();
}

double asDouble(const FormatArg& arg)
{
    const auto& value = arg.value();
    // Above 2^53 not every integer has a double of its own, so the last digits of a very large one
    // may change under %f.
    if (const auto* integer = std::get_if<int64_t>(&value))
        return static_cast<double>(*integer);
    if (const auto* number = std::get_if<double>(&value))
        return *number;
    return std::get<QString>(value).toDouble();
}

// The sign is added before the width is measured, so it counts towards the width: %+5d of 42
// becomes +42 with two spaces in front.
QString pad(QString body, const Spec& spec, bool numeric)
{
    if (numeric) {
        if (spec.plusSign && !body.startsWith(u'-'))
            body.prepend(u'+');
        else if (spec.spaceSign && !body.startsWith(u'-'))
            body.prepend(u' ');
    }
    const qsizetype missing = spec.width - body.size();
    if (missing <= 0)
        return body;
    // Tested before zero padding, so '-' wins over '0': %-05d of 42 gives 42 followed by three
    // spaces.
    if (spec.leftAlign)
        return body + QString(missing, u' ');
    // Infinities and NaN are filled with spaces even under '0', since zeros in front of a word
    // would not read as a number.
    const bool finite = !body.contains(QLatin1String("inf"), Qt::CaseInsensitive)
        && !body.contains(QLatin1String("nan"), Qt::CaseInsensitive);
    if (numeric && spec.zeroPad && finite) {
        // Zeros go between the sign and the digits: %05d of -42 is -0042.
        const qsizetype signLength = (!body.isEmpty() && (body[0] == u'-' || body[0] == u'+' || body[0] == u' ')) ? 1 : 0;
        return body.left(signLength) + QString(missing, u'0') + body.mid(signLength);
    }
    return QString(missing, u' ') + body;
}

} // namespace

QString formatPrintf(const QString& format, std::initializer_list<FormatArg> args)
{
    QString out;
    out.reserve(format.size() + 16);
    auto next = args.begin();
    const qsizetype length = format.size();
    qsizetype i = 0;
    while (i < length) {
        const QChar c = format[i];
        if (c != u'%') {
            out.append(c);
            ++i;
            continue;
        }
        // The place of the percent sign is kept so that an unfinished or unknown sequence can be
        // copied whole.
        const qsizetype start = i++;
        Spec spec;
        // Flags may come in any order and repeat; '#' is accepted and has no effect.
        for (; i < length; ++i) {
            const QChar flag = format[i];
            if (flag == u'-')
                spec.leftAlign = true;
            else if (flag == u'0')
                spec.zeroPad = true;
            else if (flag == u'+')
                spec.plusSign = true;
            else if (flag == u' ')
                spec.spaceSign = true;
            else if (flag != u'#')
                break;
        }
        // The cap is applied at each digit, so a long run of digits cannot overflow the int:
        // %99999d ends at a width of 4096.
        while (i < length && format[i].isDigit())
            spec.width = std::min(spec.width * 10 + format[i++].digitValue(), 4096);
        if (i < length && format[i] == u'.') {
            ++i;
            spec.precision = 0;
            // This cap also bounds the buffer that doubleText allocates, at most 400 + 1024
            // characters.
            while (i < length && format[i].isDigit())
                spec.precision = std::min(spec.precision * 10 + format[i++].digitValue(), 1024);
        }
        // Length modifiers change nothing here: every integer is 64-bit.
        while (i < length && QStringView(u"hlqLjzt").contains(format[i]))
            ++i;
        // The format ended inside a sequence: "50%" comes out as "50%".
        if (i >= length) {
            out.append(QStringView(format).mid(start));
            break;
        }
        spec.conversion = format[i++];
        const char16_t conversion = spec.conversion.unicode();
        if (conversion == u'%') {
            out.append(u'%');
            continue;
        }
        const bool known = QStringView(u"diufFeEgG@s").contains(spec.conversion);
        // An unknown conversion uses up no argument, so those after it still meet the arguments
        // meant for them.
        if (!known) {
            out.append(QStringView(format).mid(start, i - start));
            continue;
        }
        // Only the sequence is dropped, width included, and the scan goes on: "%d-%d" with the
        // single argument 1 gives "1-".
        if (next == args.end())
            continue;
        const FormatArg& arg = *next++;
        switch (conversion) {
        case u'd':
        case u'i':
        case u'u':
            if (std::holds_alternative<QString>(arg.value()))
                out.append(pad(plainText(arg), spec, false));
            else
                out.append(pad(QString::number(asInteger(arg)), spec, true));
            break;
        case u'@':
        case u's': {
            QString text = plainText(arg);
            // For text the precision is a maximum length, applied before padding: %5.3s of abcdef
            // gives two spaces and abc.
            if (spec.precision >= 0)
                text.truncate(spec.precision);
            out.append(pad(text, spec, false));
            break;
        }
        // The check against the known letters leaves only f, F, e, E, g and G for this branch.
        default:
            if (std::holds_alternative<QString>(arg.value()))
                out.append(pad(plainText(arg), spec, false));
            else
                out.append(pad(doubleText(asDouble(arg), spec.conversion, spec.precision), spec, true));
            break;
        }
    }
    return out;
}
