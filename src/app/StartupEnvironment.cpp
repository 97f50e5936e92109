#include "app/StartupEnvironment.h"

#include <QFileInfo>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

// strtod in the C locale whatever the process locale is: "1.5" must read
// as one and a half on a German desktop too.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isLeadingSpace(QChar c)
{
    switch (c.unicode()) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u'\0':
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QString> environmentValue(const QString& name, const QProcessEnvironment& environment)
{
    if (!environment.contains(name))
        return std::nullopt;
    return environment.value(name);
}

bool environmentEquals(const QString& name, const QString& text, const QProcessEnvironment& environment)
{
    const std::optional<QString> value = environmentValue(name, environment);
    return value && *value == text;
}

std::optional<double> parseNumber(const QString& text)
{
    if (text.isEmpty() || isLeadingSpace(text.front()))
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // An embedded NUL would end the C string early and pass off a prefix as
    // the whole text.
    if (bytes.contains('\0'))
        return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

QList<double> parseNumberList(const QStringList& parts)
{
    QList<double> numbers;
    for (const QString& part : parts)
        if (const std::optional<double> number = parseNumber(part))
            numbers.append(*number);
    return numbers;
}

QList<QUrl> fileURLsFromPaths(const QStringList& parts)
{
    QList<QUrl> urls;
    urls.reserve(parts.size());
    for (const QString& part : parts)
        urls.append(QUrl::fromLocalFile(QFileInfo(part).absoluteFilePath()));
    return urls;
}
