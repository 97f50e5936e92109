/*
 * Draws a fixed-size text button whose width follows its title and whose colours come from the
 * theme at paint time.
 */
#include "ui/settings/BoxButton.h"

#include "store/ThemeStore.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

BoxButton::BoxButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BoxButton::sizeHint() const
{
    // Adds 12 points on each side and rounds up, so a text 50.3 wide gives 75 and is not cut.
    return QSize(int(std::ceil(QFontMetricsF(T::font(11.5)).horizontalAdvance(text()) + 24)), 28);
}

void BoxButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.05f));
    painter.setPen(QPen(T::line(), 1));
    // The half-pixel inset centres the 1-wide pen on whole pixels, keeping the border crisp and
    // inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
    painter.setFont(T::font(11.5));
    painter.setPen(isEnabled() ? T::text2() : T::text4());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
