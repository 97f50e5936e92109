/*
 * Draws a full-width outlined button whose look follows one hover flag. Enter and leave events set
 * the flag, its signal schedules a repaint, and the paint handler reads the flag again to choose
 * fill, border and text colour. The height is fixed while the width stretches with the layout.
 */
#include "ui/controls/GhostWideButton.h"

#include "store/ThemeStore.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kHeight = 32;

} // namespace

GhostWideButton::GhostWideButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setFont(T::font(12));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    // A repaint runs later, once the flag holds its new value.
    connect(&hover_, &HoverFlag::onWillChange, this, [this] { update(); });
}

QSize GhostWideButton::minimumSizeHint() const
{
    // The extra 16 leaves 8 on either side of the centred title at the smallest width.
    return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 16, kHeight);
}

QSize GhostWideButton::sizeHint() const
{
    return minimumSizeHint();
}

void GhostWideButton::paintEvent(QPaintEvent*)
{
    const bool hovered = hover_.on();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a point in from the edge, the one-point border lies wholly inside the widget instead of
    // being cut in half.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, hovered ? 0.075f : 0.03f));
    QColor border = T::line();
    if (hovered) {
        border = T::gold();
        border.setAlphaF(0.35f);
    }
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(shape, 7.5, 7.5);
    painter.setPen(hovered ? T::text() : T::text2());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void GhostWideButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    hover_.setOn(true);
}

void GhostWideButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    hover_.setOn(false);
}
