#include "ui/settings/SettingsText.h"

#include "store/ThemeStore.h"

#include <QLabel>

namespace settingstext {

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLabel* note(const QString& text, QWidget* parent)
{
    QLabel* note = label(text, T::font(9.5), T::text4(), parent);
    note->setWordWrap(true);
    return note;
}

} // namespace settingstext
