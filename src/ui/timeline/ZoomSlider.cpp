/*
 * Draws a slider and reports where the pointer drags it. A drag calls onBegin, then onChange for
 * the press and each move, then onEnd. The slider does not store the dragged position itself: the
 * owner answers onChange by calling setValue, which moves the knob. Moves and resizes also record
 * the slider's place in its window.
 */
#include "ui/timeline/ZoomSlider.h"

#include "store/ThemeStore.h"
#include "ui/controls/WindowEdge.h"
#include "ui/timeline/ZoomMath.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

// Shared by all sliders in the process; whichever was moved or resized last overwrites it.
QRect lastFrame;

constexpr double kTrackHeight = 3;

} // namespace

ZoomSlider::ZoomSlider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void ZoomSlider::setValue(double position)
{
    if (position == value_)
        return;
    value_ = position;
    update();
}

void ZoomSlider::setKnobDiameter(double points)
{
    knobDiameter_ = points;
    update();
}

double ZoomSlider::knobCentreX() const
{
    return zoommath::knobCentre(value_, width(), knobDiameter_);
}

QRect ZoomSlider::lastWindowFrame()
{
    return lastFrame;
}

void ZoomSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double midY = height() / 2.0;
    const double x = knobCentreX();
    const QRectF track(0, midY - kTrackHeight / 2, width(), kTrackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.1f));
    painter.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
    QColor fill = T::sliderFill();
    // Scales the alpha of the theme colour instead of replacing it, so a translucent theme colour
    // stays proportionally lighter.
    fill.setAlphaF(fill.alphaF() * 0.75f);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, track.top(), std::max(x, 0.0), kTrackHeight), kTrackHeight / 2,
                            kTrackHeight / 2);
    const double r = knobDiameter_ / 2;
    // A soft shadow of radius 2 around the knob, drawn as fading rings.
    for (int ring = 2; ring >= 1; --ring) {
        // The wider ring comes first at alpha 0.125, then the narrower one at 0.25 on top, so the
        // shadow darkens towards the knob.
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.5f / (2 * ring)));
        painter.drawEllipse(QPointF(x, midY), r + ring, r + ring);
    }
    painter.setBrush(T::sliderThumb());
    painter.drawEllipse(QPointF(x, midY), r, r);
}

void ZoomSlider::dragTo(double x)
{
    // The knob's radius is taken off first, so the ends are reached at the knob's extreme centres:
    // with width 130 and knob 11, x = 65 gives 59.5 / 119 = 0.5.
    const double position = zoommath::positionAtPointer(x, width(), knobDiameter_);
    if (onChange)
        onChange(position);
}

void ZoomSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || passesToWindowEdge(event, this)) {
        event->ignore();
        return;
    }
    dragging_ = true;
    if (onBegin)
        onBegin();
    // Must follow onBegin: ZoomControlsView resets its remembered position there, and the reverse
    // order would lose the position of a click without movement.
    dragTo(event->position().x());
}

void ZoomSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        dragTo(event->position().x());
}

void ZoomSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_ || event->button() != Qt::LeftButton)
        return;
    dragging_ = false;
    if (onEnd)
        onEnd();
}

void ZoomSlider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    noteWindowFrame();
}

void ZoomSlider::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    noteWindowFrame();
}

void ZoomSlider::noteWindowFrame()
{
    // A slider that is itself the window has no place inside another one to record.
    if (window() == nullptr || window() == this)
        return;
    lastFrame = QRect(mapTo(window(), QPoint(0, 0)), size());
}
