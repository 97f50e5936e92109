#pragma once

#include "model/ModelRecords.h"

#include <QList>
#include <QRectF>
#include <cstdint>

// The arithmetic of the timeline canvas, without widgets: where the cached
// track bitmaps lie, when a scroll may reuse them, where the segments and the
// film cells and waveform bars fall. All lengths in points.
//
// The bitmaps are wider than the view: `leftPad` points before the start they
// were laid out at (the base start) and kMargin points past the view's right
// edge, so a scroll of up to kMargin to the right or up to leftPad to the left
// only shifts them.
namespace canvaslayout {

inline constexpr double kCellWidth = 96;
inline constexpr double kBarPitch = 2;
inline constexpr double kGapAfterFilm = 5;
inline constexpr double kMargin = 480;
// Two segments closer than this touch; their shapes keep 2 × kSeamGap apart.
inline constexpr double kSeamSeconds = 0.002;
inline constexpr double kSeamGap = 0.75;

// min(max(start, 0) × pps, 480): no pad before time 0.
double leftPad(double start, double pps);
// Points the view has moved right of the base start.
inline double shift(double start, double baseStart, double pps) { return (start - baseStart) * pps; }

enum class BitmapUse {
    relayout,       // lay the bitmaps out afresh now
    reuse,          // draw them where they are
    reuseAndSettle, // draw them shifted; lay them out afresh once scrolling pauses
};
// sameKey: zoom, size, clip, theme, scale and pad unchanged; haveFilm: the
// film bitmap exists.
BitmapUse decide(bool sameKey, bool haveFilm, double shiftPoints, double leftPadPoints);

// A length rounded to whole device pixels (halves away from zero).
double aligned(double points, double scale);

// Where the cached bitmaps are drawn in the view, on whole device pixels.
QRectF bitmapRect(double start, double baseStart, double pps, double leftPadPoints, double bitmapWidth, double scale,
                  double y, double height);

// One rectangle per segment at the view's start and scale. Sides touching a
// neighbour (within 2 ms) step in by 0.75, so touching segments stay 1.5
// apart; every rectangle is at least one point wide.
QList<QRectF> segmentRects(const QList<Segment>& segments, double start, double pps, double y, double height,
                           double bottomInset);

// Film cells of a bitmap: m runs over [first, last]; cell m's left edge lies
// at leftPad + 96 m. Cells entirely outside the bitmap are left out.
struct CellRange {
    int64_t first = 0;
    int64_t last = -1;
    int64_t count() const { return last >= first ? last - first + 1 : 0; }
};
CellRange filmCells(double leftPadPoints, double bitmapWidth);

// A frame is at least 16 points wide (or, at one frame a second or less, a
// second is).
bool isDeepZoom(double pps, double fps);
// The cell lies within one cell width of the visible area (viewLeft: the
// view's left edge in bitmap coordinates).
bool isNearView(double cellLeft, double viewLeft, double viewWidth);

// Waveform bars over the whole bitmap: about one per 2 points of the view's
// width (at least 8 across it), each the largest peak under it.
struct WaveBar {
    double x = 0;
    double value = 0;
};
struct WaveBars {
    double pitch = 0;
    QList<WaveBar> bars;
};
WaveBars waveBars(const QList<double>& peaks, double duration, double viewWidth, double start, double pps,
                  double leftPadPoints, double bitmapWidth);
// Bar width at a pitch: 1.64 at the nominal 2.
double waveBarWidth(double pitch);

} // namespace canvaslayout
