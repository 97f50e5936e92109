/*
 * Pure functions that turn the pane's inputs into a Geometry and derive the rest from it.
 * compute() settles the horizontal scale and view start, then fitTracks() the heights; bands, wave
 * bars, segment extents and edges all read that Geometry, so it has to be computed first. The
 * snap, scroll and key helpers at the end take plain numbers instead. Floors on width, duration,
 * span and scale keep the divisions away from zero.
 */
#include "ui/timeline/TimelineLayout.h"

#include <algorithm>
#include <cmath>

namespace timelinelayout {

Geometry compute(const Inputs& in)
{
    Geometry g;
    g.w = std::isfinite(in.width) ? std::max(in.width, 1.0) : 1.0;
    g.dur = std::max(in.duration, 0.001);
    // A zoom below 1, or one that is not a number, shows the whole clip.
    g.span = in.zoom >= 1 ? g.dur / in.zoom : g.dur;
    // For a clip of 0.02 s the span is 0.05 s, longer than the clip; the start limit below then
    // turns negative and the outer max brings it back to 0.
    g.span = std::max(g.span, 0.05);
    // Width 800, duration 60 and zoom 4 give a span of 15 s, 53.3 points per second, a content
    // width of 3200 and a latest start of 45 s.
    g.pps = g.w / g.span;
    g.contentW = std::max(g.w, g.dur * g.pps);
    // The view never runs past the clip's end nor before its start.
    g.start = std::max(std::min(in.timelineStart, g.dur - g.span), 0.0);
    // std::min and std::max return a NaN first argument unchanged, so such a start passes the
    // clamp above.
    if (!std::isfinite(g.start))
        g.start = 0;

    // A height that is not a number would spread through every track.
    const double height = std::isfinite(in.height) ? in.height : 0;
    const double filmTrackH = std::isfinite(in.filmTrackH) ? in.filmTrackH : 0;
    const double waveTrackH = std::isfinite(in.waveTrackH) ? in.waveTrackH : 0;
    fitTracks(g, std::max(height - kChrome, 90.0), std::max(filmTrackH, 52.0), std::max(waveTrackH, 24.0));
    return g;
}

void fitTracks(Geometry& g, double avail, double filmBase, double waveBase)
{
    g.avail = avail;
    g.filmBase = filmBase;
    g.waveBase = waveBase;
    // With room to spare the scale exceeds 1. For avail 300 and bases 100 and 50 it is 2: filmH
    // 200, contentH 178, stripH 160, waveH 100, totalH 311.
    g.scale = std::max(avail / (filmBase + waveBase), 0.35);
    g.filmH = std::max(filmBase * g.scale, 40.0);
    g.contentH = std::max(g.filmH - kRulerHeight, 24.0);
    g.stripH = g.contentH - kContentInset;
    g.waveH = std::max(waveBase * g.scale, 26.0);
    g.totalH = kStripTop + g.stripH + kGapAfterStrip + g.waveH;
}

// The height is fixed, so on a low strip the band reaches past it: stripH 6 gives 28 to 70, while
// pickBand() gives 46 to 52.
Band edgeBand(const Geometry& g)
{
    const double middle = kStripTop + g.stripH / 2;
    return {middle - kEdgeBandHalf, middle + kEdgeBandHalf};
}

Band pickBand(const Geometry& g)
{
    return {kStripTop, kStripTop + g.stripH};
}

// Returns a reference into the item, which must outlive its use.
const QList<double>& waveSource(const SourceItem& item)
{
    return item.waveCoarse.isEmpty() ? item.waveformNorm : item.waveCoarse;
}

WaveSlice waveSlice(const QList<double>& source, const Geometry& g)
{
    WaveSlice slice;
    const qsizetype n = source.size();
    slice.sourceCount = n;
    // The clamp in the loop needs n - 1 to be at least 0.
    if (n == 0)
        return slice;
    const int bars = std::max(static_cast<int>(g.w / 2), 8);
    const double rate = static_cast<double>(n) / g.dur;
    slice.samplesPerSecond = rate;
    const double q = std::max(g.pps, 0.0001);
    slice.bars.reserve(bars);
    for (int j = 0; j < bars; ++j) {
        const double a = (2.0 * j / q + g.start) * rate;
        const double b = (2.0 * (j + 1) / q + g.start) * rate;
        const qsizetype lo = std::clamp<qsizetype>(static_cast<qsizetype>(a), 0, n - 1);
        // Each bar reads at least one sample. At 100 samples and 50 points per second from 10 s,
        // bar 0 reads samples 1000 to 1004 and bar 1 starts at 1004 again. Bars past the end
        // repeat the last sample.
        const qsizetype hi = std::max(std::min<qsizetype>(n, static_cast<qsizetype>(b) + 1), lo + 1);
        double peak = 0;
        for (qsizetype k = lo; k < hi; ++k)
            peak = std::max(peak, source[k]);
        slice.bars.append(peak);
    }
    return slice;
}

// Not clamped: a segment outside the view gets a negative x or one beyond w.
QList<SegmentExtent> segmentExtents(const QList<Segment>& segments, const Geometry& g)
{
    QList<SegmentExtent> extents;
    extents.reserve(segments.size());
    for (qsizetype i = 0; i < segments.size(); ++i)
        extents.append({i, g.xOf(segments[i].inPoint), g.xOf(segments[i].outPoint)});
    return extents;
}

QList<EdgePosition> edgePositions(const QList<Segment>& segments, const Geometry& g)
{
    // The right limit is applied last, so it wins in a view narrower than 12 points.
    const auto clamp = [&g](double x) { return std::min(g.w - kEdgeClamp, std::max(kEdgeClamp, x)); };
    QList<EdgePosition> edges;
    edges.reserve(2 * segments.size());
    for (qsizetype i = 0; i < segments.size(); ++i) {
        edges.append({i, true, clamp(g.xOf(segments[i].inPoint))});
        edges.append({i, false, clamp(g.xOf(segments[i].outPoint))});
    }
    return edges;
}

// Takes the list by value because it sorts it. For a view of 0 to 10 and segments 2 to 4 and 3 to
// 6 the result is 0 to 2 and 6 to 10.
QList<std::pair<double, double>> uncoveredStretches(QList<Segment> segments, double start, double span)
{
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment& a, const Segment& b) { return a.inPoint < b.inPoint; });
    QList<std::pair<double, double>> stretches;
    double c = start;
    const double e = start + span;
    for (const Segment& segment : segments) {
        if (c >= e)
            break;
        if (segment.inPoint > c)
            stretches.append({c, std::min(e, segment.inPoint)});
        // The max keeps a segment nested in an earlier one from moving the position back.
        c = std::max(c, segment.outPoint);
    }
    if (c < e)
        stretches.append({c, e});
    QList<std::pair<double, double>> kept;
    for (const auto& stretch : stretches)
        if (stretch.second - stretch.first > 0.0005)
            kept.append(stretch);
    return kept;
}

// At 25 fps, 50 points per second give 0.16 s; at 400 the 8 points are only 0.02 s, so the frame's
// 0.04 s applies.
double playheadSnapDistance(double pps, double fps)
{
    const double p = std::max(pps, 0.0001);
    const double frame = fps > 1 ? 1.0 / fps : 1.0;
    return std::max(8.0 / p, frame);
}

double frameSnapDistance(double pps)
{
    return 6.0 / std::max(pps, 0.0001);
}

double setPointTolerance(double pps)
{
    // 80000 is 8 / 0.0001, so the result does not jump at this limit.
    if (pps <= 0.0001)
        return 80000;
    return std::max(8.0 / pps, 0.05);
}

// Duration 60, zoom 4 and progress 0.5 give 22.5 s. At zoom 1 or less the latest start is 0, and
// so is the result.
double scrollStart(double progress, double duration, double zoom)
{
    const double visible = duration / std::max(zoom, 1.0);
    const double maxStart = std::max(duration - visible, 0.0);
    return std::min(std::max(progress * maxStart, 0.0), maxStart);
}

// The casts cut off, so zoom changes within a hundredth or start changes within a tenth of a
// second can leave the key as it was: zoom 2.5 and start 12.34 end in "-250-123".
QString snapshotKey(const QUuid& id, double zoom, double start)
{
    return id.toString(QUuid::WithoutBraces).toUpper() + u'-' + QString::number(static_cast<int64_t>(zoom * 100))
           + u'-' + QString::number(static_cast<int64_t>(start * 10));
}

} // namespace timelinelayout
