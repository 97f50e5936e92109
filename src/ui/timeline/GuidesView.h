#pragma once

#include "model/EdgeDragStore.h"
#include "model/ModelRecords.h"

#include <QWidget>
#include <optional>

class QPainter;
class QPainterPath;

// What the timeline content gives its segment overlay at every layout, all in
// the track area's coordinates (x = (time − start) × pps from its left edge).
struct TimelineGuides {
    // The current source; none draws nothing.
    std::optional<SourceItem> item;
    double start = 0;
    double pps = 1;
    // Track area width: grips beyond −2…width + 2 are left out.
    double width = 0;
    // The guide lines: y of their top and their length.
    double guideTop = 0;
    double guideHeight = 0;
    // The film strip the grips sit on: y of its top and its height.
    double filmTop = 0;
    double filmH = 0;
    // The edge under the pointer (AppState.hoveredEdge).
    std::optional<EdgeKey> hovered;
};

// The active segment's In and Out guides (gold lines with diamond heads) and
// its edge grips over the film strip. Follows a live edge drag through
// EdgeDragStore by itself; draws a fixed handful of shapes whatever the
// number of segments; takes no mouse input (the pointer input lies under it).
class TimelineGuidesView : public QWidget {
    Q_OBJECT
public:
    // What one instance draws: a container that stacks the guides and the
    // handles in separate layers uses one view of each kind.
    enum class Layers { guides, handles, both };

    explicit TimelineGuidesView(QWidget* parent = nullptr);
    TimelineGuidesView(EdgeDragStore& store, QWidget* parent = nullptr);

    void setLayers(Layers layers);
    Layers layers() const { return layers_; }

    void apply(const TimelineGuides& input);
    const std::optional<EdgeDragStore::Drag>& drag() const { return drag_; }

    // One guide: a line `height` tall from y `top`, centred on x, with its
    // diamond 3 points above the line's top.
    static void paintGuideMarker(QPainter& painter, double x, double top, double height);
    // One grip centred on x and on the middle of a film strip filmH tall from
    // y `top`; highlighted grips get their glow and ring.
    static void paintEdgeGrip(QPainter& painter, bool highlighted, double x, double filmH, double top);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TimelineGuides input_;
    std::optional<EdgeDragStore::Drag> drag_;
    Layers layers_ = Layers::both;
};

// A soft halo around a shape, standing in for a drop shadow without offset.
void paintGlow(QPainter& painter, const QPainterPath& shape, const QColor& colour, double radius);
