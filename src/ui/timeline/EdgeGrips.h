#pragma once

#include "model/EdgeDragStore.h"
#include "model/ModelRecords.h"

#include <QRectF>
#include <optional>

// Where the timeline's overlays put the active segment's In and Out guides,
// its edge grips and the playhead line, without widgets. x is measured in
// points from the left edge of the track area: (time − start) × pps.
namespace edgegrips {

// Grip sizes for a film strip filmH tall: the grip is filmH − 14 clamped to
// 16…40, its hover ring 15…32 and its core 11…22 (6 and 12 less than the
// grip).
struct GripMetrics {
    double grip = 0;
    double ring = 0;
    double core = 0;
};
GripMetrics gripMetrics(double filmH);

// A grip's centre for an edge at x in a track area `width` wide: none when x
// lies outside −2…width + 2; else x clamped to 6…width − 6 so a grip at
// either end stays whole.
std::optional<double> gripCentre(double x, double width);

// The 30-point-wide box a grip is drawn in, centred on `centre` and on the
// middle of the film strip (top: the strip's top).
QRectF gripBox(double centre, double filmH, double top);

// The active segment with a live edge drag applied: the index clamped to the
// list (an empty list falls back to the item's own active segment).
Segment activeLiveSegment(const SourceItem& item, const std::optional<EdgeDragStore::Drag>& drag);

inline double xOf(double time, double start, double pps) { return (time - start) * pps; }

// Everything the guides and handles draw for one state.
struct Overlay {
    int64_t activeIndex = 0;
    double inX = 0;
    double outX = 0;
    // Grip centres, none when the edge is out of reach.
    std::optional<double> inGrip;
    std::optional<double> outGrip;
    bool inHighlighted = false;
    bool outHighlighted = false;
};
Overlay overlay(const SourceItem& item, const std::optional<EdgeDragStore::Drag>& drag, double start, double pps,
                double width, const std::optional<EdgeKey>& hovered);

} // namespace edgegrips
