/*
 * Gives the widgets Fusion's drawing in the theme's colours, through a proxy style and a palette.
 * The style paints plain menu separators itself and passes everything else on to Fusion. The
 * separator colour is fetched at each paint, but a palette is a copy of the colours at the time it
 * was built, so applyToAllWindows() has to run again after a theme change.
 */
#include "app/WindowStyle.h"

#include "store/ThemeStore.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QWidget>

namespace {

// Fusion draws a menu separator in a translucent black that vanishes on a
// dark menu; this one draws it in the theme's dim text colour, read at paint
// time so a theme switch applies to the next menu shown.
class ThemedStyle : public QProxyStyle {
public:
    // The proxy takes ownership of the Fusion style it wraps.
    ThemedStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // A separator with text goes to Fusion, since the line below would leave its text undrawn.
        // The cast gives null for options of another kind.
        if (element != CE_MenuItem || item == nullptr || item->menuItemType != QStyleOptionMenuItem::Separator
            || !item->text.isEmpty()) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const int margin = 5;
        const int y = item->rect.center().y();
        painter->save();
        painter->setPen(QPen(windowstyle::menuSeparatorColor(), 1));
        // QRect::right() is left + width - 1, so an item 200 wide starting at 0 gets a line from 5
        // to 194.
        painter->drawLine(item->rect.left() + margin, y, item->rect.right() - margin, y);
        painter->restore();
    }
};

} // namespace

namespace windowstyle {

QStyle* makeStyle()
{
    return new ThemedStyle;
}

QColor menuSeparatorColor()
{
    return T::text4();
}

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
    // The bevel shades scale the background's HSV value: from 40, Light, Midlight and Mid become
    // about 64, 52 and 46, and Dark, which divides by 1.4, about 29.
    palette.setColor(QPalette::Light, background.lighter(160));
    palette.setColor(QPalette::Midlight, background.lighter(130));
    palette.setColor(QPalette::Mid, background.lighter(115));
    palette.setColor(QPalette::Dark, background.darker(140));
    palette.setColor(QPalette::Shadow, T::shadow());
    // Must follow the assignments above, because setColor() without a group writes the disabled
    // colours as well.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, T::text4());
    return palette;
}

void applyToAllWindows()
{
    const QPalette palette = themePalette();
    // Covers windows made later; the loop reaches just those that exist now.
    QApplication::setPalette(palette);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->setPalette(palette);
        // Makes Qt fill the window with the palette's Window colour before it paints.
        window->setAutoFillBackground(true);
    }
}

} // namespace windowstyle
