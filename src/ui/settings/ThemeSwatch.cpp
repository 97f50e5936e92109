/*
 * Paints one theme's preview tile with its name beneath, and sizes the button to fit both. The
 * tile's fill and bar come from the theme's own palette, while the selected flag decides the
 * outline and the name's colour. Measuring and painting share one font and one set of tile
 * constants, so a change to either moves both together.
 */
#include "ui/settings/ThemeSwatch.h"

#include "store/Loc.h"
#include "store/ThemeStore.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

constexpr double kTileWidth = 96;
constexpr double kTileHeight = 34;
constexpr double kTileRadius = 7;
constexpr double kSpacing = 6;

QFont nameFont()
{
    return T::font(10.5);
}

} // namespace

ThemeSwatch::ThemeSwatch(ThemeID theme, bool selected, QWidget* parent)
    : QAbstractButton(parent), theme_(theme), selected_(selected)
{
    setText(L(theme.displayName()));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ThemeSwatch::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

QSize ThemeSwatch::sizeHint() const
{
    const QFontMetricsF metrics(nameFont());
    // A name wider than 96 points widens the button, not the tile; paintEvent then centres the
    // tile in the extra width.
    const double width = std::max(kTileWidth, metrics.horizontalAdvance(text()));
    return QSize(int(std::ceil(width)), int(std::ceil(kTileHeight + kSpacing + metrics.height() + 3)));
}

void ThemeSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette own = theme_.palette();
    const QRectF tile((width() - kTileWidth) / 2, 0, kTileWidth, kTileHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(own.bg);
    painter.drawRoundedRect(tile, kTileRadius, kTileRadius);
    painter.setBrush(own.gold);
    // With the tile 34 high, the bar's top lies at 34 - 8 - 3 = 23, leaving 8 points below it.
    painter.drawRoundedRect(QRectF(tile.left() + 8, tile.bottom() - 8 - 3, 30, 3), 1.5, 1.5);

    const double stroke = selected_ ? 2 : 1;
    painter.setPen(QPen(selected_ ? own.gold : T::line(), stroke));
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its path, so the path steps in by half the stroke to keep the outline inside
    // the tile: 1 point when selected, 0.5 otherwise. The radius shrinks equally to stay
    // concentric.
    const double inset = stroke / 2;
    painter.drawRoundedRect(tile.adjusted(inset, inset, -inset, -inset), kTileRadius - inset, kTileRadius - inset);

    painter.setFont(nameFont());
    painter.setPen(selected_ ? T::text() : T::text3());
    painter.drawText(QRectF(0, kTileHeight + kSpacing, width(), height() - kTileHeight - kSpacing),
                     Qt::AlignHCenter | Qt::AlignTop, text());
}
