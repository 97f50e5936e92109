#include "ui/controls/FieldFrame.h"

#include "store/ThemeStore.h"

#include <QPainter>

void FieldFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.04f));
    painter.setPen(QPen(T::line(), 1));
    // Half a point in, so that the one-point line falls on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
}
