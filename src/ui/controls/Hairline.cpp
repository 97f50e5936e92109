/*
 * Draws a one-point divider that stretches with its layout, reads its colour from the theme at
 * each paint and lets the mouse through.
 */
#include "ui/controls/Hairline.h"

#include "store/ThemeStore.h"

#include <QPainter>

Hairline::Hairline(Strength strength, QWidget* parent) : QWidget(parent), strength_(strength)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor Hairline::colour() const
{
    return strength_ == Strength::strong ? T::line2() : T::line();
}

void Hairline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colour());
}
