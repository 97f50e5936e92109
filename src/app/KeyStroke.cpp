/*
 * Turns a Qt key event into the characters and modifier flags that shortcuts are matched on.
 * fromEvent tries the named keys first, then the ranges of key codes, and falls back on the
 * event's text only for what is left.
 */
#include "app/KeyStroke.h"

#include <QKeyEvent>

namespace {

QString specialKeyCharacters(int key)
{
    switch (key) {
    case Qt::Key_Up: return QString(QChar(KeyStroke::upArrow));
    case Qt::Key_Down: return QString(QChar(KeyStroke::downArrow));
    case Qt::Key_Left: return QString(QChar(KeyStroke::leftArrow));
    case Qt::Key_Right: return QString(QChar(KeyStroke::rightArrow));
    case Qt::Key_Home: return QString(QChar(KeyStroke::home));
    case Qt::Key_End: return QString(QChar(KeyStroke::end));
    case Qt::Key_Escape: return QString(QChar(KeyStroke::escape));
    case Qt::Key_Delete: return QString(QChar(KeyStroke::deleteKey));
    case Qt::Key_Backspace: return QString(QChar(KeyStroke::backspace));
    case Qt::Key_Space: return QStringLiteral(" ");
    default: return {};
    }
}

} // namespace

KeyStroke KeyStroke::fromEvent(const QKeyEvent& event)
{
    // The flags are filled before the first return, so a stroke with no characters still tells
    // which modifiers were held.
    KeyStroke stroke;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    stroke.command = modifiers.testFlag(Qt::ControlModifier);
    stroke.option = modifiers.testFlag(Qt::AltModifier);
    stroke.control = modifiers.testFlag(Qt::MetaModifier);
    stroke.shift = modifiers.testFlag(Qt::ShiftModifier);

    const int key = event.key();
    stroke.characters = specialKeyCharacters(key);
    if (!stroke.characters.isEmpty())
        return stroke;
    // With Ctrl the text is a control character, so letters and digits are
    // read from the key code; Qt already reports shifted symbols by what they
    // type ("+" for Shift+=, "!" for Shift+1).
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Qt has one code per letter whatever the case, so Shift+C gives "c" with shift set: 'a'
        // plus 2.
        stroke.characters = QString(QChar(u'a' + (key - Qt::Key_A)));
        return stroke;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        stroke.characters = QString(QChar(u'0' + (key - Qt::Key_0)));
        return stroke;
    }
    // Within this range Qt's key codes equal the ASCII codes, so the cast gives the symbol itself.
    // Letters and digits have returned above.
    if (key >= Qt::Key_Exclam && key <= Qt::Key_AsciiTilde) {
        stroke.characters = QString(QChar(static_cast<char16_t>(key)));
        return stroke;
    }
    const QString text = event.text();
    // The isPrint test keeps out control characters such as the carriage return of the Return key,
    // which leaves characters empty.
    if (!text.isEmpty() && text.front().isPrint())
        stroke.characters = text.toLower();
    return stroke;
}
