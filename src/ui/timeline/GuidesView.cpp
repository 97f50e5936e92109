/*
 * Paints the active segment's two guide lines and its edge grips from two inputs: the geometry
 * last given to apply() and the live drag carried by the store's signal. Both are only stored and
 * followed by update(); paintEvent() then combines them through edgegrips::overlay(). The static
 * painters work from plain coordinates and restore the painter's state when done.
 */
#include "ui/timeline/GuidesView.h"

#include "store/ThemeStore.h"
#include "ui/timeline/Diamond.h"
#include "ui/timeline/EdgeGrips.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor alpha(QColor colour, double a)
{
    // Scales the alpha the colour already has, so a translucent theme colour keeps its proportion.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * a));
    return colour;
}

QPainterPath capsule(const QRectF& rect)
{
    QPainterPath path;
    // Half the shorter side as radius makes the two short ends full semicircles, whichever way the
    // rectangle lies.
    const double r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

// The inner border of a capsule: a stroke of `width` laid inside its edge.
void strokeInside(QPainter& painter, const QRectF& rect, const QColor& colour, double width)
{
    // A pen straddles its path, so insetting by half the width puts the stroke's outer edge
    // exactly on rect.
    const QRectF inner = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(QPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(capsule(inner));
    painter.setPen(Qt::NoPen);
}

} // namespace

void paintGlow(QPainter& painter, const QPainterPath& shape, const QColor& colour, double radius)
{
    // Widening strokes of falling strength approximate a blur of the shape.
    painter.save();
    painter.setBrush(Qt::NoBrush);
    constexpr int kRings = 4;
    // Widest and faintest first. With radius 4 the pens are 8, 6, 4 and 2 wide at strengths
    // 0.0875, 0.175, 0.2625 and 0.35, and since half of a pen falls outside the outline, the halo
    // reaches 4 points out.
    for (int i = kRings; i >= 1; --i) {
        const double width = radius * 2 * i / kRings;
        QPen pen(alpha(colour, 0.35 / kRings * (kRings - i + 1)), width);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawPath(shape);
    }
    painter.restore();
}

TimelineGuidesView::TimelineGuidesView(QWidget* parent) : TimelineGuidesView(EdgeDragStore::shared(), parent) {}

// Starts from the store's present drag, so a view built in the middle of one is right at its first
// paint.
TimelineGuidesView::TimelineGuidesView(EdgeDragStore& store, QWidget* parent) : QWidget(parent), drag_(store.drag())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The signal comes before the store changes: keep the new value.
    connect(&store, &EdgeDragStore::dragWillChange, this, [this](const std::optional<EdgeDragStore::Drag>& value) {
        drag_ = value;
        update();
    });
}

void TimelineGuidesView::setLayers(Layers layers)
{
    layers_ = layers;
    update();
}

void TimelineGuidesView::apply(const TimelineGuides& input)
{
    input_ = input;
    update();
}

void TimelineGuidesView::paintGuideMarker(QPainter& painter, double x, double top, double height)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    const QColor gold = T::gold();
    const QRectF line(x - 0.7, top, 1.4, height);
    QPainterPath linePath;
    linePath.addRect(line);
    // The glow goes down before the line, which then covers the part of the halo that falls inside
    // it.
    paintGlow(painter, linePath, alpha(gold, 0.55), 5);
    QLinearGradient gradient(line.topLeft(), line.bottomLeft());
    gradient.setColorAt(0, alpha(gold, 0.2));
    gradient.setColorAt(1.0 / 3, gold);
    gradient.setColorAt(2.0 / 3, gold);
    gradient.setColorAt(1, alpha(gold, 0.2));
    painter.fillRect(line, gradient);

    // The head spans top - 3 to top + 4, so it overlaps the line's faded upper end.
    const QPainterPath head = diamondPath(QRectF(x - 3.5, top - 3, 7, 7));
    paintGlow(painter, head, alpha(gold, 0.9), 4);
    painter.fillPath(head, T::goldHi());
    painter.restore();
}

void TimelineGuidesView::paintEdgeGrip(QPainter& painter, bool highlighted, double x, double filmH, double top)
{
    const edgegrips::GripMetrics m = edgegrips::gripMetrics(filmH);
    const QRectF box = edgegrips::gripBox(x, filmH, top);
    const QPointF centre = box.center();
    const auto centred = [&](double w, double h) { return QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h); };
    painter.save();
    painter.setPen(Qt::NoPen);
    if (highlighted) {
        // The halo is drawn round a capsule 3 points smaller on each side; with radius 6 it
        // therefore shows only 3 points beyond the 26-point-wide pill.
        const QRectF glow = centred(26, m.grip);
        paintGlow(painter, capsule(glow.adjusted(3, 3, -3, -3)), alpha(T::gold(), 0.2), 6);
        painter.fillPath(capsule(glow), alpha(T::gold(), 0.12));
        strokeInside(painter, centred(17, m.ring), alpha(T::gold(), 0.9), 1);
    }
    // Painted after the highlight, so the 10-point core stays on top of the pill and inside the
    // 17-point ring.
    const QRectF core = centred(10, m.core);
    paintGlow(painter, capsule(core), alpha(T::gold(), 0.3), 4);
    QLinearGradient gradient(core.topLeft(), core.bottomLeft());
    gradient.setColorAt(0, T::gradStart2());
    gradient.setColorAt(1, T::gradEnd());
    painter.fillPath(capsule(core), gradient);
    strokeInside(painter, core, QColor(0, 0, 0, 71), 0.5);
    painter.restore();
}

void TimelineGuidesView::paintEvent(QPaintEvent*)
{
    // The item is dereferenced below, so this test has to come first.
    if (!input_.item)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const edgegrips::Overlay o =
        edgegrips::overlay(*input_.item, drag_, input_.start, input_.pps, input_.width, input_.hovered);
    // The two layer tests let "both" through to both halves, guides first, so that the grips cover
    // the lines.
    if (layers_ != Layers::handles) {
        paintGuideMarker(painter, o.inX, input_.guideTop, input_.guideHeight);
        paintGuideMarker(painter, o.outX, input_.guideTop, input_.guideHeight);
    }
    if (layers_ == Layers::guides)
        return;
    if (o.inGrip)
        paintEdgeGrip(painter, o.inHighlighted, *o.inGrip, input_.filmH, input_.filmTop);
    if (o.outGrip)
        paintEdgeGrip(painter, o.outHighlighted, *o.outGrip, input_.filmH, input_.filmTop);
}
