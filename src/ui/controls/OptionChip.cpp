/*
 * Draws a selectable chip sized to its title. Selection and look decide the font weight and
 * colours, and the same title font is used for measuring and painting so that the text fits.
 * Changing either asks for a new layout as well as a repaint.
 */
#include "ui/controls/OptionChip.h"

#include "store/ThemeStore.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

constexpr double kRadius = 6;

} // namespace

// The text colours are passed as functions, not values, so painting asks the theme anew each time.
OptionChip::Look OptionChip::optionLook()
{
    return Look{&T::onGold, &T::text2, false, 0.04};
}

OptionChip::OptionChip(const QString& title, double fontSize, double horizontalPadding, double height,
                       QWidget* parent)
    : QAbstractButton(parent), fontSize_(fontSize), padding_(horizontalPadding), height_(height),
      look_(optionLook())
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OptionChip::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    updateGeometry(); // the weight, and so the width, may change
    update();
}

void OptionChip::setLook(const Look& look)
{
    look_ = look;
    updateGeometry();
    update();
}

QFont OptionChip::titleFont() const
{
    return T::font(fontSize_, selected_ && look_.mediumWhenSelected ? QFont::Medium : QFont::Normal);
}

QSize OptionChip::sizeHint() const
{
    const double textWidth = QFontMetricsF(titleFont()).horizontalAdvance(text());
    // Rounds up so that the title is not cut: a text 30.2 wide with padding 10 needs 50.2 and gets
    // 51.
    return QSize(int(std::ceil(textWidth + 2 * padding_)), int(std::ceil(height_)));
}

void OptionChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    if (selected_) {
        // Runs straight down the left edge, so the colour changes from top to bottom alone.
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        fill.setColorAt(0, T::goldHi());
        fill.setColorAt(1, T::goldMid());
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, kRadius, kRadius);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, float(look_.unselectedFillAlpha)));
        painter.drawRoundedRect(box, kRadius, kRadius);
        // A one-point border inside the edge.
        painter.setPen(QPen(T::line(), 1));
        painter.setBrush(Qt::NoBrush);
        // The border is drawn half a point inside the fill, so its radius is half a point smaller,
        // 5.5 instead of 6, which keeps both corners concentric.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    }
    painter.setFont(titleFont());
    painter.setPen(selected_ ? look_.selectedText() : look_.normalText());
    painter.drawText(box, Qt::AlignCenter, text());
}
