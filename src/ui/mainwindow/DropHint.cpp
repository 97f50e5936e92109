/*
 * Paints a dimmed sheet, a dashed gold frame and a centred arrow over one line of text, placing
 * them all from the widget's current rect on each paint, so no layout is kept between paints.
 */
#include "ui/mainwindow/DropHint.h"

#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/mainwindow/Icons.h"

#include <QPainter>

DropHint::DropHint(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DropHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor shade = T::shadow();
    shade.setAlphaF(shade.alphaF() * 0.9f);
    painter.fillRect(rect(), shade);

    QColor gold = T::gold();
    gold.setAlphaF(0.75f);
    QPen dashes(gold, 1.5);
    // The pattern counts in pen widths: 12 / 1.5 = 8 widths.
    dashes.setDashPattern({12 / 1.5, 7 / 1.5});
    painter.setPen(dashes);
    painter.setBrush(Qt::NoBrush);
    // 22.75 is 22 plus half the 1.5 pen, so the line's outer edge lies 22 inside.
    painter.drawRoundedRect(QRectF(rect()).adjusted(22.75, 22.75, -22.75, -22.75), 19.25, 19.25);

    const QPointF centre = QRectF(rect()).center();
    icons::paint(painter, QStringLiteral("arrow.down.to.line"), QRectF(centre.x() - 14, centre.y() - 44, 28, 28),
                 T::gold());
    painter.setFont(T::font(17, QFont::DemiBold));
    painter.setPen(T::textOnOverlay());
    painter.drawText(QRectF(0, centre.y(), width(), 28), Qt::AlignHCenter | Qt::AlignTop, L(QStringLiteral("松开以导入")));
}
