/*
 * Turns the active segment's times into x positions and grip geometry, without painting. The
 * overlay builder takes the segment with any live drag applied, converts its two edges to x and
 * passes them through the grip centring, where an empty result means no grip.
 */
#include "ui/timeline/EdgeGrips.h"

#include <algorithm>

namespace edgegrips {

GripMetrics gripMetrics(double filmH)
{
    GripMetrics m;
    // At filmH 40 the grip is 26, the ring 20 and the core 14.
    m.grip = std::clamp(filmH - 14, 16.0, 40.0);
    m.ring = std::max(15.0, std::min(m.grip - 6, 32.0));
    m.core = std::max(11.0, std::min(m.grip - 12, 22.0));
    return m;
}

std::optional<double> gripCentre(double x, double width)
{
    if (x < -2 || x > width + 2)
        return std::nullopt;
    // max before min: a track narrower than 12 points keeps the grip at 6.
    return std::max(6.0, std::min(x, width - 6));
}

QRectF gripBox(double centre, double filmH, double top)
{
    const double g = gripMetrics(filmH).grip;
    return QRectF(centre - 15, top + filmH / 2 - g / 2, 30, g);
}

Segment activeLiveSegment(const SourceItem& item, const std::optional<EdgeDragStore::Drag>& drag)
{
    const QList<Segment> segments = EdgeDragStore::shared().liveSegments(item, drag);
    // std::clamp needs an upper bound no lower than its lower one, and size - 1 is -1 for an empty
    // list.
    if (segments.isEmpty())
        return item.activeSegment();
    const auto index = std::clamp<int64_t>(item.activeIndex, 0, segments.size() - 1);
    return segments[index];
}

Overlay overlay(const SourceItem& item, const std::optional<EdgeDragStore::Drag>& drag, double start, double pps,
                double width, const std::optional<EdgeKey>& hovered)
{
    Overlay o;
    const QList<Segment> segments = EdgeDragStore::shared().liveSegments(item, drag);
    // Clamped as in activeLiveSegment(), because the hovered key is compared with this index: a
    // mismatch would highlight the wrong segment's edge.
    o.activeIndex = segments.isEmpty() ? item.clampedActiveIndex()
                                       : std::clamp<int64_t>(item.activeIndex, 0, segments.size() - 1);
    const Segment segment = activeLiveSegment(item, drag);
    o.inX = xOf(segment.inPoint, start, pps);
    o.outX = xOf(segment.outPoint, start, pps);
    o.inGrip = gripCentre(o.inX, width);
    o.outGrip = gripCentre(o.outX, width);
    o.inHighlighted = hovered && *hovered == EdgeKey{o.activeIndex, true};
    o.outHighlighted = hovered && *hovered == EdgeKey{o.activeIndex, false};
    return o;
}

} // namespace edgegrips
