/*
 * Builds the pane's fixed parts once and keeps the changing ones in step with the model. A model
 * change queues syncToModel(), which replaces the content when the current source's id differs and
 * then runs layoutParts(). That places everything by hand and ends by publishing the header frames
 * to the shared probe. The snapshot overlay follows its own signals, and the process-wide hooks
 * for snapshot and canvas are installed by the first pane that can do so.
 */
#include "ui/timeline/TimelinePane.h"

#include "diagnostics/PerfProbe.h"
#include "model/AppState.h"
#include "ui/controls/HitboxProbe.h"
#include "ui/controls/Panel.h"
#include "ui/controls/RegionSlot.h"
#include "ui/timeline/PerfHUD.h"
#include "ui/timeline/SnapshotView.h"
#include "ui/timeline/ThumbCache.h"
#include "ui/timeline/TimelineCanvasView.h"
#include "ui/timeline/TimelineContent.h"
#include "ui/timeline/TimelineProbe.h"
#include "ui/timeline/ZoomControlsView.h"
#include "ui/timeline/TimelineScrollRow.h"
#include "ui/timeline/TimelineSnapshot.h"

#include <QMetaObject>
#include <algorithm>

namespace {

// Hands the settled layout to the program's snapshot. The capture renders
// only while something will show the picture; otherwise it keeps the request.
void installSnapshotCapture()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The hook is set for the whole process and captures nothing: it works from the content it is
    // handed, so it stays valid after the pane that installed it is gone.
    TimelineContent::setSnapshotRequest([](int64_t generation, TimelineContent& content) {
        const timelinelayout::Geometry& g = content.geometry();
        TimelineSnapshot::Request request;
        request.item = content.state().currentItem();
        request.waveSlice = content.waveSlice().bars;
        request.start = g.start;
        request.span = g.span;
        request.pps = g.pps;
        request.width = g.w;
        request.height = content.height();
        request.rulerH = timelinelayout::kRulerHeight;
        request.gapTop = timelinelayout::kGapTop;
        request.contentH = g.contentH;
        request.contentInset = timelinelayout::kContentInset;
        request.waveH = g.waveH;
        request.zoom = content.state().timelineZoom;
        TimelineSnapshot::shared().capture(static_cast<uint64_t>(generation),
                                           static_cast<uint64_t>(TimelineContent::snapshotGeneration()), request);
    });
}

// The canvas reports its bitmap rebuilds and draw times to the performance
// probe in development runs; otherwise it has no entries to call at all.
void installCanvasProbe()
{
    static bool installed = false;
    // While the probe is off the flag stays false, so a later pane asks again.
    if (installed || !PerfProbe::enabled())
        return;
    installed = true;
    TimelineCanvasView::setProbe({[] { PerfProbe::shared().noteRebuild(); },
                                  [](double milliseconds) { PerfProbe::shared().noteDraw(milliseconds); }});
}

} // namespace

// Uses the process's shared thumbnail cache; the other constructor takes one from the caller,
// which must outlive the pane because only a reference is kept.
TimelinePane::TimelinePane(AppState& state, QWidget* parent) : TimelinePane(state, ThumbCache::shared(), parent) {}

TimelinePane::TimelinePane(AppState& state, ThumbCache& thumbs, QWidget* parent)
    : QWidget(parent), state_(state), thumbs_(thumbs)
{
    setObjectName(QStringLiteral("timelinePane"));
    panel_ = new Panel(13, true, this);
    column_ = new QWidget;
    panel_->setContent(column_);
    toolbar_ = new RegionSlot(nullptr, column_);
    toolbar_->setObjectName(QStringLiteral("timelineToolbarSlot"));
    body_ = new QWidget(column_);
    body_->setObjectName(QStringLiteral("timelineBody"));
    HitboxProbe::apply(body_, QColor(0xFF, 0x3B, 0x30), QStringLiteral("timeline body"));
    scrollRow_ = new RegionSlot(nullptr, column_);
    scrollRow_->setObjectName(QStringLiteral("timelineScrollRowSlot"));
    // Has to be in place before syncToModel() runs below, which connects the new content's laidOut
    // signal to this row.
    scrollRow_->setView(new TimelineScrollRow(state_));

    // The model announces changes before it stores them.
    connect(&state_, &AppState::objectWillChange, this, [this] { syncLater_.request(); });
    TimelineSnapshot& snapshot = TimelineSnapshot::shared();
    connect(&snapshot, &TimelineSnapshot::shownChanged, this, &TimelinePane::syncSnapshotOverlay);
    connect(&snapshot, &TimelineSnapshot::imageChanged, this, &TimelinePane::syncSnapshotOverlay);
    installSnapshotCapture();
    installCanvasProbe();
    perfHUD_ = new PerfHUD(this);
    connect(perfHUD_, &PerfHUD::resized, this, &TimelinePane::placeHUD);
    // Last, because it lays out the parts created above; no model change is needed for the first
    // content to appear.
    syncToModel();
}

// Null when the slot holds no view or one of another type, hence the check before connecting to
// it.
TimelineScrollRow* TimelinePane::scrollRow() const
{
    return qobject_cast<TimelineScrollRow*>(scrollRow_->view());
}

void TimelinePane::syncSnapshotOverlay()
{
    TimelineSnapshot& snapshot = TimelineSnapshot::shared();
    // The overlay exists while the snapshot is to be shown (its demand is
    // what lets captures render) and shows itself once there is a picture.
    if (!snapshot.isShown()) {
        delete snapshotOverlay_;
        snapshotOverlay_ = nullptr;
        return;
    }
    if (!snapshotOverlay_)
        snapshotOverlay_ = new SnapshotView(snapshot, body_);
    // Set here as well as in layoutParts(), since an overlay created between two layouts would
    // otherwise have no proper size until the next one.
    snapshotOverlay_->setGeometry(body_->rect());
    snapshotOverlay_->setVisible(snapshot.hasImage());
    snapshotOverlay_->raise();
    placeHUD();
}

// Also runs on the HUD's resized signal: it hangs from the trailing edge, so its position depends
// on its own width.
void TimelinePane::placeHUD()
{
    if (!perfHUD_)
        return;
    perfHUD_->setGeometry(PerfHUD::frameIn(rect(), perfHUD_->size(), hudTop, hudTrailing, layoutDirection()));
    perfHUD_->raise();
}

TimelinePane::~TimelinePane() = default;

void TimelinePane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void TimelinePane::syncToModel()
{
    const std::optional<SourceItem> item = state_.currentItem();
    const std::optional<QUuid> id = item ? std::optional<QUuid>(item->id()) : std::nullopt;
    // Compares ids, not items, so edits to the same source keep the content. Two empty ids are
    // equal too: with no source at the start nothing is built, and the parts are just hidden
    // below.
    if (id != contentSource_) {
        contentSource_ = id;
        // The old content lives on until the event loop deletes it. content_ is cleared at once,
        // so no layout reaches the old one through it.
        if (content_)
            content_->deleteLater();
        content_ = nullptr;
        if (id) {
            content_ = new TimelineContent(state_, thumbs_, body_);
            content_->setObjectName(QStringLiteral("timelineContent"));
            if (TimelineScrollRow* row = scrollRow())
                connect(content_, &TimelineContent::laidOut, row, &TimelineScrollRow::refresh);
            connect(content_, &TimelineContent::laidOut, this, &TimelinePane::publishHeaderFrames);
            // Qt keeps a child added to an already visible parent hidden until it is shown
            // explicitly.
            content_->show();
            // The new content was added on top of its siblings and would cover an overlay that
            // already exists; this call raises the overlay again.
            syncSnapshotOverlay();
        }
    }
    body_->setVisible(id.has_value());
    scrollRow_->setVisible(id.has_value());
    layoutParts();
}

// A pane of 1000 by 300 gets the body at y 56, 984 wide and 212 high, and the scroll row at y 276.
// Below a height of 88 the body's height stays at 0 instead of turning negative.
void TimelinePane::layoutParts()
{
    panel_->setGeometry(rect());
    const int w = width();
    const int h = height();
    toolbar_->setGeometry(0, 0, w, toolbarHeight);
    const int bodyTop = toolbarHeight + bodyTopGap;
    const int scrollTop = h - scrollRowGap - scrollRowHeight;
    const int bodyHeight = std::max(0, scrollTop - scrollRowGap - bodyTop);
    const int innerWidth = std::max(0, w - 2 * bodyInset);
    body_->setGeometry(bodyInset, bodyTop, innerWidth, bodyHeight);
    scrollRow_->setGeometry(bodyInset, scrollTop, innerWidth, scrollRowHeight);
    // The content and the overlay are children of body_, so they take its rect from the origin,
    // not its geometry within the column.
    if (content_)
        content_->setGeometry(body_->rect());
    if (snapshotOverlay_)
        snapshotOverlay_->setGeometry(body_->rect());
    placeHUD();
    // After the moves above, so that the probe gets the new positions.
    publishHeaderFrames();
}

void TimelinePane::publishHeaderFrames()
{
    // A hidden pane (an earlier layout the window keeps) must not overwrite
    // the frames of the one on screen.
    if (!isVisible())
        return;
    QWidget* top = window();
    const auto frameOf = [top](const QWidget* widget) {
        // mapTo() needs an ancestor of the widget, which the pane's window is for each part
        // measured here. A missing widget gives an empty frame.
        return widget ? QRectF(QPointF(widget->mapTo(top, QPoint(0, 0))), QSizeF(widget->size())) : QRectF();
    };
    TimelineProbe& probe = TimelineProbe::shared();
    probe.headerFrame = frameOf(toolbar_);
    // Looked up each time, because the toolbar slot's view is not set by this class and may be
    // absent or replaced.
    const ZoomControlsView* zoom = toolbar_->findChild<ZoomControlsView*>();
    probe.zoomClusterFrame = frameOf(zoom);
    probe.plusButtonFrame = frameOf(zoom ? zoom->zoomInButton() : nullptr);
}
