#include "app/WindowStyle.h"

#include "store/ThemeStore.h"

#include <QApplication>
#include <QWidget>

namespace windowstyle {

QPalette themePalette()
{
    QPalette palette;
    const QColor background = T::bg();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, T::text());
    palette.setColor(QPalette::Base, T::well());
    palette.setColor(QPalette::AlternateBase, T::panel());
    palette.setColor(QPalette::Text, T::text());
    palette.setColor(QPalette::PlaceholderText, T::text4());
    palette.setColor(QPalette::Button, T::card());
    palette.setColor(QPalette::ButtonText, T::text());
    palette.setColor(QPalette::BrightText, T::goldHi());
    palette.setColor(QPalette::Highlight, T::gold());
    palette.setColor(QPalette::HighlightedText, T::onGold());
    palette.setColor(QPalette::Link, T::goldHi());
    palette.setColor(QPalette::ToolTipBase, T::card());
    palette.setColor(QPalette::ToolTipText, T::text());
    palette.setColor(QPalette::Light, background.lighter(160));
    palette.setColor(QPalette::Midlight, background.lighter(130));
    palette.setColor(QPalette::Mid, background.lighter(115));
    palette.setColor(QPalette::Dark, background.darker(140));
    palette.setColor(QPalette::Shadow, T::shadow());
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, T::text4());
    return palette;
}

void applyToAllWindows()
{
    const QPalette palette = themePalette();
    QApplication::setPalette(palette);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->setPalette(palette);
        window->setAutoFillBackground(true);
    }
}

} // namespace windowstyle
