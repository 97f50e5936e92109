#pragma once

#include "model/ModelRecords.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <utility>

// The arithmetic of the timeline pane, without widgets: which stretch of the
// clip is visible at how many points per second, how the film strip and the
// waveform share the height, what the waveform shows, and the lists and bands
// the pointer input works with. Lengths in points, times in seconds; y runs
// down from the top of the timeline content.
namespace timelinelayout {

// The fixed rows: the ruler (0…22), a gap of 24, then the film strip; the
// waveform 5 below it.
inline constexpr double kRulerHeight = 22;
inline constexpr double kGapTop = 24;
inline constexpr double kStripTop = kRulerHeight + kGapTop;
inline constexpr double kContentInset = 18;
inline constexpr double kGapAfterStrip = 5;
// Height the pane keeps for itself before fitting the two tracks.
inline constexpr double kChrome = 10;
// The edge band is this tall, centred on the middle of the film strip.
inline constexpr double kEdgeBandHalf = 21;
// Edges are reported this far inside the view at least, so that an edge at
// or beyond either side can still be grabbed.
inline constexpr double kEdgeClamp = 6;

struct Inputs {
    double width = 0;        // W, the content's width
    double height = 0;       // H, the content's height
    double duration = 0;     // the clip's duration
    double zoom = 1;         // the model's timelineZoom
    double timelineStart = 0;
    double filmTrackH = 0;   // the heights the user set
    double waveTrackH = 0;
};

struct Geometry {
    double w = 1;
    double dur = 0.001;
    double span = 0.05;
    double pps = 1;
    double contentW = 1;
    double start = 0;
    double avail = 90;
    double filmBase = 52;
    double waveBase = 24;
    double scale = 1;
    double filmH = 40;
    double contentH = 24;
    double stripH = 6;
    double waveH = 26;
    double totalH = 0;

    // x of a time at this start and scale.
    double xOf(double t) const { return (t - start) * pps; }
};

Geometry compute(const Inputs& inputs);
// The vertical part of compute: the film track and the waveform share
// `avail` in the proportion of their bases, both shrinking together down to
// 35 % (below that the stack overflows); then each height's own floor
// (film track 40, strip 6, waveform 26). Fills the height fields of g.
void fitTracks(Geometry& g, double avail, double filmBase, double waveBase);

// A closed range of y.
struct Band {
    double lo = 0;
    double hi = 0;
    bool contains(double y) const { return y >= lo && y <= hi; }
    bool operator==(const Band&) const = default;
};
// 42 points centred on the middle of the film strip.
Band edgeBand(const Geometry& geometry);
// The film strip itself.
Band pickBand(const Geometry& geometry);

// The waveform bars handed to the tracks: one per 2 points of the visible
// width (at least 8), each the largest sample under it (0 when all are
// negative).
struct WaveSlice {
    QList<double> bars;
    qsizetype sourceCount = 0;     // samples in the source
    double samplesPerSecond = 0;   // 0 for an empty source
};
// The coarse peaks when there are any, else the normalised ones.
const QList<double>& waveSource(const SourceItem& item);
WaveSlice waveSlice(const QList<double>& source, const Geometry& geometry);

// A segment's x extent, and an edge's x (clamped into 6 … w − 6).
struct SegmentExtent {
    int64_t idx = 0;
    double x0 = 0;
    double x1 = 0;
    bool operator==(const SegmentExtent&) const = default;
};
struct EdgePosition {
    int64_t idx = 0;
    bool isIn = true;
    double x = 0;
    bool operator==(const EdgePosition&) const = default;
};
QList<SegmentExtent> segmentExtents(const QList<Segment>& segments, const Geometry& geometry);
// Two per segment, in segment order: In first, then Out.
QList<EdgePosition> edgePositions(const QList<Segment>& segments, const Geometry& geometry);

// The stretches of the visible range that no segment covers (the sorted
// segments walked from the view's start to its end); stretches of 0.5 ms or
// less are left out.
QList<std::pair<double, double>> uncoveredStretches(QList<Segment> segments, double start, double span);

// Snap distances of an edge drag: the playhead attracts within 8 points but
// never less than one frame (one second at a rate of 1 fps or less); the
// frame grid within 6 points.
double playheadSnapDistance(double pps, double fps);
double frameSnapDistance(double pps);
// How close to the playhead a time set as In or Out is taken as the playhead.
double setPointTolerance(double pps);

// The view start a scroll-bar position (0…1) asks for.
double scrollStart(double progress, double duration, double zoom);

// The snapshot is captured again only when this changes.
QString snapshotKey(const QUuid& id, double zoom, double start);

} // namespace timelinelayout
