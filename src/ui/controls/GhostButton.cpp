/*
 * Draws a faint, outlined text button that sizes itself to its title and looks the same whether or
 * not the pointer is over it.
 */
#include "ui/controls/GhostButton.h"

#include "store/ThemeStore.h"

#include <QFontMetricsF>
#include <QPainter>

GhostButton::GhostButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setFont(T::font(11.5));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize GhostButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The centred text gets 12 on each side and 6 above and below; a width of 40.2 becomes 64.2,
    // rounded up to 65.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 24)), int(std::ceil(metrics.height() + 12)));
}

void GhostButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.02f));
    painter.setPen(QPen(T::line(), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    painter.setPen(T::text2());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
