/*
 * Paints the controller's selection band over a list, reading it afresh at each repaint instead of
 * keeping a copy.
 */
#include "ui/mainwindow/MarqueeOverlay.h"

#include "model/MarqueeController.h"

#include <QPainter>
#include <QPainterPath>

MarqueeOverlay::MarqueeOverlay(MarqueeController& controller, QWidget* parent)
    : QWidget(parent), controller_(&controller)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Told before the band changes; the repaint comes later and reads the new band.
    connect(&controller, &MarqueeController::bandRectWillChange, this, [this] { update(); });
}

QRectF MarqueeOverlay::visibleBand() const
{
    // No band is shown once the controller is gone, or while the band belongs to another window.
    if (!controller_ || !controller_->bandRect() || controller_->bandWindow() != window())
        return {};
    const QRectF band = *controller_->bandRect();
    if (!(band.width() > 2 || band.height() > 2))
        return {};
    // The band is in window coordinates: with the overlay's corner at (10, 120), a band at (30,
    // 200) lands at (20, 80).
    const QRectF inView = band.translated(-QPointF(mapTo(window(), QPoint(0, 0))));
    const QRectF visible = inView.intersected(QRectF(rect()));
    // After cutting, both sides must exceed 1, so a band 40 wide and 1 high is dropped although it
    // passed the first test.
    if (visible.isNull() || !(visible.width() > 1 && visible.height() > 1))
        return {};
    return visible;
}

void MarqueeOverlay::paintEvent(QPaintEvent*)
{
    const QRectF band = visibleBand();
    if (band.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(band, 2, 2);
    painter.fillPath(path, QColor::fromRgbF(0.78f, 0.62f, 0.35f, 0.14f));
    painter.strokePath(path, QPen(QColor::fromRgbF(0.82f, 0.66f, 0.38f, 0.75f), 1));
}
