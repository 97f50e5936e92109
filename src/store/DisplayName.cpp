#include "store/DisplayName.h"

#include <QList>
#include <QStringView>

namespace displayname {

namespace {

constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

} // namespace

bool isHiddenControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f
           || (c >= 0x2028 && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

QString visible(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const uint code : QStringView(text).toUcs4()) {
        const char32_t c = code;
        if (!isHiddenControl(c))
            out.append(QString::fromUcs4(&c, 1));
        else
            out.append(QStringLiteral("⟨U+%1⟩").arg(QString::number(uint(c), 16).toUpper(), 4, QLatin1Char('0')));
    }
    return out;
}

QString isolated(const QString& name)
{
    const QString shown = visible(name);
    // Once the explicit controls are pictures, only right-to-left letters
    // and Arabic digits can pull the text around a name into their order; a
    // name without them is kept as it is.
    bool rightToLeft = false;
    for (const uint code : QStringView(shown).toUcs4()) {
        const QChar::Direction direction = QChar::direction(char32_t(code));
        if (direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN) {
            rightToLeft = true;
            break;
        }
    }
    if (!rightToLeft)
        return shown;
    return QChar(kFirstStrongIsolate) + shown + QChar(kPopDirectionalIsolate);
}

QString forMenu(const QString& name)
{
    QString text = isolated(name);
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // A tab would split the item into a text and a shortcut column; visible()
    // has already turned it into a picture.
    return text;
}

} // namespace displayname
