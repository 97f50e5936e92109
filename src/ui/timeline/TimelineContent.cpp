/*
 * Stacks the timeline's layers and keeps them in step with the app state. Model and zoom changes
 * ask for a deferred layout, while a resize lays out at once; both lead to relayout, which
 * computes one geometry from the current clip and hands it to the tracks, guides, playhead line,
 * handles and input layer. Gestures travel the other way: the input layer calls the callbacks
 * wired during that pass, and they act on the state. A pass ends with the diagnostics, a possible
 * snapshot request and the laidOut signal.
 */
#include "ui/timeline/TimelineContent.h"

#include "model/AppState.h"
#include "model/EdgeDragStore.h"
#include "store/ThemeStore.h"
#include "ui/controls/RegionSlot.h"
#include "ui/timeline/GuidesView.h"
#include "ui/timeline/PlayheadLineView.h"
#include "ui/timeline/TimelineCanvasView.h"
#include "ui/timeline/TimelineInputView.h"
#include "ui/timeline/TimelineTracks.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

namespace tl = timelinelayout;

// True for exactly "1". The null test has to come first, as a string_view must not be built from a
// null pointer.
bool switchOn(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::string_view(value) == "1";
}

void errLine(const QString& line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    // Writes the bytes by length rather than as a format string, so a percent sign in a file name
    // is printed as it is. Text and newline go out in one call.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

// Milliseconds since 1 January 2001, 00:00 UTC, as the diagnostic lines
// count absolute time.
double absoluteMilliseconds()
{
    // Computed once; the 2001 epoch is subtracted from the system's 1970-based count.
    static const qint64 epoch2001 = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch() - epoch2001);
}

// Shared by every timeline of the process, as the snapshot it feeds is.
QString gSnapshotLayoutKey;
// Counts changes of the layout key over the whole process and never goes back, so a larger number
// means a newer layout.
int64_t gSnapshotGeneration = 0;
TimelineContent::SnapshotRequest gSnapshotRequest;

// A transparent layer that never takes the mouse.
RegionSlot* makeLayer(QWidget* parent)
{
    auto* slot = new RegionSlot(nullptr, parent);
    slot->setAttribute(Qt::WA_TransparentForMouseEvents);
    return slot;
}

} // namespace

// The pacer stands between the drag callbacks and state_.scrub. The development switch is read
// once here, whereas the other debug switches are read each time they are needed.
TimelineContent::TimelineContent(AppState& state, ThumbCache& thumbs, QWidget* parent)
    : QWidget(parent),
      state_(state),
      pacer_(state.scheduler(), [this](double t) { state_.scrub(t); }),
      dev_(switchOn("QUENBY_DEV"))
{
    tracks_ = new TimelineTracksView(state.scheduler(), thumbs, this);
    tracks_->setAttribute(Qt::WA_TransparentForMouseEvents);
    tracks_->setOnSelectSegment([this](int64_t i) { state_.activateSegment(i, true); });
    guides_ = makeLayer(this);
    playheadLine_ = makeLayer(this);
    handles_ = makeLayer(this);
    // One view class fills two layers, so that the playhead line can lie between them: guide lines
    // below it, handles above it.
    guidesView_ = new TimelineGuidesView;
    guidesView_->setLayers(TimelineGuidesView::Layers::guides);
    guides_->setView(guidesView_);
    playheadLineView_ = new PlayheadLineView;
    playheadLine_->setView(playheadLineView_);
    handlesView_ = new TimelineGuidesView;
    handlesView_->setLayers(TimelineGuidesView::Layers::handles);
    handles_->setView(handlesView_);
    input_ = new TimelineInputView(this);

    // The model announces changes before it stores them: lay out on the next
    // turn of the loop, once for a burst of them.
    connect(&state_, &AppState::objectWillChange, this, [this] { layoutLater_.request(); });
    connect(&state_.zoomTick(), &ZoomTick::vWillChange, this, [this] { layoutLater_.request(); });
    // The first layout is deferred as well, so it does not run on a half-built widget.
    layoutLater_.request();
}

TimelineContent::~TimelineContent() = default;

TimelineCanvasView* TimelineContent::canvas() const
{
    return tracks_->canvasView();
}

void TimelineContent::setSnapshotRequest(SnapshotRequest request)
{
    // Replaces the request for all timelines of the process; an empty function turns snapshots
    // off.
    gSnapshotRequest = std::move(request);
}

int64_t TimelineContent::snapshotGeneration()
{
    return gSnapshotGeneration;
}

void TimelineContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Not deferred, so the layers already have the new size when this event returns.
    relayout();
}

// Pushes one computed geometry to all layers. With no current clip it returns at once: the layers
// keep their last values and laidOut is not emitted.
void TimelineContent::relayout()
{
    const std::optional<SourceItem> current = state_.currentItem();
    if (!current)
        return;
    // Refers to the local copy above, which lives until the pass ends, so the clip stays the same
    // throughout even if a layer calls back into the state.
    const SourceItem& item = *current;

    tl::Inputs inputs;
    inputs.width = width();
    inputs.height = height();
    inputs.duration = item.duration();
    inputs.zoom = state_.timelineZoom;
    inputs.timelineStart = state_.timelineStart;
    inputs.filmTrackH = state_.filmTrackH();
    inputs.waveTrackH = state_.waveTrackH();
    const tl::Geometry g = tl::compute(inputs);
    // Stored before the helpers below run, because the callbacks, diagnostics and snapshot key
    // read it; setPointFromTimeline also uses it between passes.
    geometry_ = g;
    // Plain fields: writing them re-renders nothing.
    state_.timelineContentW = g.contentW;
    state_.timelinePps = g.pps;
    state_.timelineViewW = g.w;
    waveSlice_ = tl::waveSlice(tl::waveSource(item), g);

    // Rounded up so that a fractional last point is not cut off: 800.3 gives 801.
    const QRect frame(0, 0, static_cast<int>(std::ceil(g.w)), height());
    tracks_->setGeometry(frame);
    TimelineTracks tracks;
    tracks.item = item;
    tracks.start = g.start;
    tracks.span = g.span;
    tracks.pps = g.pps;
    tracks.w = g.w;
    tracks.rulerH = tl::kRulerHeight;
    tracks.gapTop = tl::kGapTop;
    tracks.contentH = g.contentH;
    tracks.contentInset = tl::kContentInset;
    tracks.waveH = g.waveH;
    tracks.waveSlice = waveSlice_.bars;
    tracks.isScrolling = state_.isScrollingTimeline();
    tracks.isResizing = state_.isResizingWindow();
    tracks.theme = ThemeStore::shared().id().id();
    tracks_->apply(tracks);

    // The guides reach from just under the ruler to the waveform's foot; the
    // playhead line stops a little shorter; the grips sit on the film strip.
    TimelineGuides guides;
    guides.item = item;
    guides.start = g.start;
    guides.pps = g.pps;
    guides.width = g.w;
    guides.guideTop = 24;
    // With a total height of 200 the guides run from 24 to 188 and the playhead line from 24 to
    // 184. The lower bound of 0 avoids a negative height in a very small window.
    guides.guideHeight = std::max(g.totalH - 36, 0.0);
    guides.filmTop = tl::kStripTop;
    guides.filmH = g.stripH;
    guides.hovered = state_.hoveredEdge();
    guidesView_->apply(guides);
    handlesView_->apply(guides);
    PlayheadLine line;
    line.start = g.start;
    line.pps = g.pps;
    line.lineTop = 24;
    line.height = std::max(g.totalH - 40, 0.0);
    playheadLineView_->apply(line);
    // Each raise puts the layer above the ones before it, so this order is the stacking order. The
    // input layer must come last to receive the mouse.
    for (QWidget* layer : {static_cast<QWidget*>(guides_), static_cast<QWidget*>(playheadLine_),
                           static_cast<QWidget*>(handles_), static_cast<QWidget*>(input_)}) {
        layer->setGeometry(frame);
        layer->raise();
    }

    TimelineInput input;
    input.inX = g.xOf(item.inPoint());
    input.outX = g.xOf(item.outPoint());
    input.width = g.w;
    input.duration = g.dur;
    input.inset = 0;
    input.viewStart = g.start;
    input.pxPerSec = g.pps;
    input.segments = tl::segmentExtents(item.segments, g);
    input.edges = tl::edgePositions(item.segments, g);
    input.activeIndex = item.activeIndex;
    input.enabled = true;
    input.isZoomDragging = state_.isZoomDragging;
    input.edgeBand = tl::edgeBand(g);
    input.trackBand = {0, 0};
    input.pickBand = tl::pickBand(g);
    // Must come before apply, which hands over the callbacks together with the values. They are
    // wired anew at each pass because some hold distances that depend on the zoom.
    wireCallbacks(input, item);
    input_->apply(input);

    // Published in screen coordinates, so the values are right for the window's position at this
    // layout.
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    TimelineProbe::originX = origin.x();
    TimelineProbe::originY = origin.y();
    TimelineProbe::inX = input.inX;
    TimelineProbe::outX = input.outX;
    TimelineProbe::width = g.w;
    TimelineProbe::filmTop = 37;
    TimelineProbe::filmHeight = g.filmH;
    TimelineProbe::inset = 0;

    writeDiagnostics(item);
    scheduleSnapshot(item);
    // Sent last, when the layers, probe values and snapshot key all belong to the new geometry.
    emit laidOut();
}

// Fills in what each gesture does. Small values such as the snap distances are captured by copy
// and hold until the next pass replaces the callbacks; the state is reached through this object.
void TimelineContent::wireCallbacks(TimelineInput& input, const SourceItem& item)
{
    const double pps = geometry_.pps;
    const bool dev = dev_;
    input.onScrub = [this, dev](double t) {
        if (dev)
            errLine(QString::asprintf("SCRUB_TO t=%.2f", t));
        // Scrub positions go through the pacer, and letting go flushes it before the gesture is
        // over.
        pacer_.request(t);
    };
    input.onRelease = [this] { pacer_.flush(); };
    input.onEnd = [this, dev] {
        QElapsedTimer timer;
        timer.start();
        // The drag is committed before fast scrubbing ends. The timer restarts in between, so the
        // log shows the two costs apart.
        state_.commitEdgeDrag();
        const double commit = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        state_.endFastScrub();
        const double seek = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (dev)
            errLine(QString::asprintf("ENDPATH commit=%.1fms seek=%.1fms", commit, seek));
    };
    input.onHover = [this](int64_t i, bool isIn) {
        // A negative index means the pointer is over no edge, which clears the hover.
        state_.setHoveredEdge(i >= 0 ? std::optional<EdgeKey>(EdgeKey{i, isIn}) : std::nullopt);
        if (switchOn("HOVERDBG"))
            errLine(QStringLiteral("HOVER idx=%1 isIn=%2").arg(i).arg(isIn ? "true" : "false"));
    };
    input.onPickSegment = [this](int64_t i, bool move) { state_.activateSegment(i, move); };
    input.onPlaySegment = [this, dev](int64_t i) {
        if (dev)
            errLine(QStringLiteral("DBLPLAY idx=%1").arg(i));
        // The segment is made active first, so playback in segment mode starts with the one that
        // was double-clicked.
        state_.activateSegment(i, true);
        state_.startPlayback(AppState::PlayMode::segment);
    };
    // Converted to time at the current zoom, so the pull of the playhead and of frames fits the
    // scale on screen.
    const double playheadSnap = tl::playheadSnapDistance(pps, item.fps());
    const double frameSnap = tl::frameSnapDistance(pps);
    input.onDragEdge = [this, playheadSnap, frameSnap](int64_t i, bool isIn, double t) {
        state_.dragEdgeAndFollow(i, isIn, t, playheadSnap, frameSnap);
    };
    input.onDeleteSegment = [this](int64_t i) { state_.deleteSegmentAt(i); };
    input.onDeleteOthers = [this](int64_t i) { state_.deleteOtherSegments(i); };
    input.onSplitAt = [this](int64_t i, double t) { state_.splitSegmentAt(i, t); };
    input.onSplitAtPlayhead = [this] { state_.splitAtPlayhead(); };
    input.onIn = [this](double t) { setPointFromTimeline(t, true); };
    input.onOut = [this](double t) { setPointFromTimeline(t, false); };
}

// Sets an in or out point from a position on the timeline: playback is paused, the time may snap
// to the playhead, then the point is stored and the playhead follows if the state is set to
// follow.
void TimelineContent::setPointFromTimeline(double t, bool isIn)
{
    if (state_.isPlaying())
        state_.pause();
    // With a tolerance of 0.1 s and the playhead at 12.00, a click at 12.06 becomes 12.00 while
    // one at 12.25 stays. Pausing comes first so that the playhead is read at rest.
    if (std::abs(t - state_.playhead()) < tl::setPointTolerance(geometry_.pps))
        t = state_.playhead();
    if (isIn)
        state_.setInPoint(t, false);
    else
        state_.setOutPoint(t, false);
    // Fetched again after the change, so the scrub goes to the point as stored, which may differ
    // from t. With no clip it falls back to t.
    const std::optional<SourceItem> item = state_.currentItem();
    state_.scrubIfFollowing(item ? (isIn ? item->inPoint() : item->outPoint()) : t);
}

void TimelineContent::writeDiagnostics(const SourceItem& item)
{
    const tl::Geometry& g = geometry_;
    if (dev_) {
        // Starts below any peak, so a logged max of -1.00 means that the slice holds no bars.
        double largest = -1;
        for (double bar : waveSlice_.bars)
            largest = std::max(largest, bar);
        errLine(QString::asprintf("WAVESLICE n=%d max=%.2f src=%d skip=%.1f start=%.2f pps=%.1f",
                                  static_cast<int>(waveSlice_.bars.size()), largest,
                                  static_cast<int>(waveSlice_.sourceCount), waveSlice_.samplesPerSecond, g.start,
                                  g.pps));
        errLine(QString::asprintf("GEODBG geoH=%.0f chrome=%.0f avail=%.0f filmH=%.0f contentH=%.0f waveH=%.0f "
                                  "contentW=%.0f w=%.0f",
                                  static_cast<double>(height()), tl::kChrome, g.avail, g.filmH, g.contentH, g.waveH,
                                  g.contentW, g.w));
    }
    if (switchOn("RENDERDBG"))
        errLine(QString::asprintf("RENDER %.0f", absoluteMilliseconds()));
    // Lists the segments beside the stretches of the visible span they leave uncovered, both in
    // seconds, for comparison with the screen.
    if (switchOn("DIMDBG")) {
        QStringList segments;
        for (const Segment& segment : item.segments)
            segments.append(QString::asprintf("%.1f-%.1f", segment.inPoint, segment.outPoint));
        QStringList dim;
        for (const auto& [from, to] : tl::uncoveredStretches(item.segments, g.start, g.span))
            dim.append(QString::asprintf("%.1f-%.1f", from, to));
        errLine(QStringLiteral("DIMDBG segs=[") + segments.join(u',') + QStringLiteral("] dim=[") + dim.join(u',')
                + u']');
    }
    if (dev_) {
        QStringList segments;
        for (const Segment& segment : item.segments)
            segments.append(QString::asprintf("%.2f-%.2f", segment.inPoint, segment.outPoint));
        errLine(QString::asprintf("STATE item=%s dur=%.2f zoom=%.2f start=%.2f segs=%s active=%d in=%.2f out=%.2f "
                                  "pps=%.1f",
                                  qPrintable(item.fileName()), item.duration(), state_.timelineZoom, g.start,
                                  qPrintable(segments.join(u',')), static_cast<int>(item.activeIndex),
                                  item.inPoint(), item.outPoint(), g.pps));
        errLine(QString::asprintf("PROBE origin=%.1f,%.1f w=%.1f inX=%.1f outX=%.1f filmH=%.1f", TimelineProbe::originX,
                                  TimelineProbe::originY, g.w, TimelineProbe::inX, TimelineProbe::outX, g.filmH));
    }
}

void TimelineContent::scheduleSnapshot(const SourceItem& item)
{
    const QString key = tl::snapshotKey(item.id(), state_.timelineZoom, geometry_.start);
    // The key is made of clip, zoom and start time. Layouts that leave these alone, such as a
    // hover or a new height, ask for no snapshot.
    if (key == gSnapshotLayoutKey)
        return;
    gSnapshotLayoutKey = key;
    // Advances even when no request is installed, so one installed later is first called after the
    // next change of the key.
    const int64_t generation = ++gSnapshotGeneration;
    if (!gSnapshotRequest)
        return;
    // Earlier tasks are not cancelled. If generation 8 follows 7 within half a second both calls
    // arrive, and the receiver can compare its number with snapshotGeneration() to spot the older
    // one.
    state_.scheduler().after(0.5, this, [this, generation] {
        // Tested again because the request can be removed during the delay.
        if (gSnapshotRequest)
            gSnapshotRequest(generation, *this);
    });
}
