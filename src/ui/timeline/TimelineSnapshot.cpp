/*
 * Renders the timeline's tracks into an off-screen picture and keeps it hidden until
 * setShown(true). A capture must be of the current generation, with no snapshot on show, before it
 * renders or, when nobody wants it, waits in a single deferred slot. A new demand or hook empties
 * that slot through the same render(). Each stored picture arms a timer that clears the snapshot
 * if it is still on show when the timer fires.
 */
#include "ui/timeline/TimelineSnapshot.h"

#include "store/ThemeStore.h"
#include "ui/timeline/ThumbCache.h"
#include "ui/timeline/TimelineTracks.h"

#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace snapshotgeometry {

Capture capture(double start, double pps, double width)
{
    Capture c;
    // At 100 points per second, a start of 10 s gives a padStart of 9.36 s and the full 64 points.
    // A start of 0.5 s clamps to 0, which leaves 50 points, so padPoints is worked out from the
    // clamped value.
    c.padStart = std::max(0.0, start - kMarginPoints / std::max(0.0001, pps));
    c.padPoints = (start - c.padStart) * pps;
    c.renderWidth = width + c.padPoints;
    c.scale = width <= kDoubleScaleMaxWidth ? 2 : 1;
    return c;
}

} // namespace snapshotgeometry

namespace {

constexpr double kWatchdogSeconds = 1.2;

bool snapDebug()
{
    const char* value = std::getenv("SNAPDBG");
    return value && std::strcmp(value, "1") == 0;
}

} // namespace

TimelineSnapshot::Demand::Demand(TimelineSnapshot& snapshot) : snapshot_(snapshot) { snapshot_.addDemand(); }

TimelineSnapshot::Demand::~Demand() { snapshot_.dropDemand(); }

TimelineSnapshot::TimelineSnapshot(Scheduler& scheduler, QObject* parent) : QObject(parent), scheduler_(scheduler) {}

TimelineSnapshot& TimelineSnapshot::shared()
{
    static TimelineSnapshot* instance = [] {
        auto* snapshot = new TimelineSnapshot(Scheduler::main());
        // The declarative film strip and waveform, whatever the live tracks use.
        snapshot->setRenderer([](const RenderJob& job) {
            TimelineTracks tracks;
            tracks.item = job.request.item;
            tracks.start = job.start;
            tracks.span = job.request.span;
            tracks.pps = job.request.pps;
            tracks.w = job.width;
            tracks.rulerH = job.request.rulerH;
            tracks.gapTop = job.request.gapTop;
            tracks.contentH = job.request.contentH;
            tracks.contentInset = job.request.contentInset;
            tracks.waveH = job.request.waveH;
            tracks.waveSlice = job.request.waveSlice;
            tracks.isScrolling = true;
            tracks.isResizing = false;
            tracks.canvas = false;
            tracks.theme = ThemeStore::shared().id().id();
            return tracksdraw::renderImage(tracks, job.request.height, job.scale, ThumbCache::shared());
        });
        return snapshot;
    }();
    return *instance;
}

void TimelineSnapshot::setHook(Hook hook)
{
    hook_ = std::move(hook);
    if (hook_ && deferred_) {
        // The slot is emptied before rendering, so a hook or listener that calls back in cannot
        // find the same request again.
        const Request request = *std::exchange(deferred_, std::nullopt);
        render(request);
    }
}

void TimelineSnapshot::addDemand()
{
    ++demands_;
    // A capture asked for while nothing would show it is made now.
    if (deferred_) {
        const Request request = *std::exchange(deferred_, std::nullopt);
        render(request);
    }
}

void TimelineSnapshot::dropDemand() { demands_ = std::max(0, demands_ - 1); }

bool TimelineSnapshot::capture(uint64_t generation, uint64_t currentGeneration, const Request& request)
{
    if (generation != currentGeneration)
        return false;
    // A shown snapshot is never replaced.
    if (isShown_)
        return false;
    if (!isWanted()) {
        // A later request overwrites the waiting one, so at most one render follows when a demand
        // arrives.
        deferred_ = request;
        return false;
    }
    return render(request);
}

bool TimelineSnapshot::render(const Request& request)
{
    // Deferred requests come here without passing through capture(), so the check for a shown
    // snapshot is repeated.
    if (!renderer_ || isShown_)
        return false;
    const snapshotgeometry::Capture geometry = snapshotgeometry::capture(request.start, request.pps, request.width);
    QElapsedTimer timer;
    timer.start();
    QImage picture = renderer_(RenderJob{request, geometry.padStart, geometry.renderWidth, geometry.scale});
    ++renders_;
    // A failed render leaves everything as it was, the watchdog included.
    if (picture.isNull())
        return false;
    if (snapDebug())
        std::fprintf(stderr, "SNAP %.0f ms  %.0fx%.0f\n", static_cast<double>(timer.nsecsElapsed()) / 1e6,
                     request.width, request.height);
    startSeconds_ = request.start;
    pps_ = request.pps;
    dx_ = 0;
    setShown(false);
    image_ = std::move(picture);
    capturePps_ = request.pps;
    captureStart_ = geometry.padStart;
    captureZoom_ = request.zoom;
    capturePadLeft_ = geometry.padPoints;
    captureScale_ = geometry.scale;
    emit imageChanged();
    if (hook_)
        hook_(image_);
    armWatchdog();
    return true;
}

void TimelineSnapshot::reset()
{
    scheduler_.cancel(std::exchange(watchdogWork_, 0));
    deferred_.reset();
    const bool had = !image_.isNull();
    // Cleared before setShown() so that a shownChanged listener already finds no image.
    image_ = QImage();
    dx_ = 0;
    setShown(false);
    if (had)
        emit imageChanged();
}

void TimelineSnapshot::armWatchdog()
{
    scheduler_.cancel(watchdogWork_);
    // The snapshot is the context: a watchdog never outlives it.
    watchdogWork_ = scheduler_.after(kWatchdogSeconds, this, [this] {
        watchdogWork_ = 0;
        // A picture that is hidden when the timer fires is kept for later use.
        if (isShown_)
            reset();
    });
}

// Leaves the watchdog alone: a picture shown after its timer has fired stays up until it is
// hidden, reset or given a new timer with armWatchdog().
void TimelineSnapshot::setShown(bool shown)
{
    if (isShown_ == shown)
        return;
    isShown_ = shown;
    emit shownChanged(shown);
}
