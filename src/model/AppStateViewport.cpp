/*
 * Keeps the visible part of the timeline, a zoom factor and a start time, within the limits of the
 * current source. Zoom 1 shows the whole source, and zoom z shows duration / z seconds. Buttons,
 * slider and wheel end in zoomTimeline, setZoom or setTimelineStart, which also store the view in
 * the source and bump zoomTick_ for the redraw.
 */
#include "model/AppState.h"

#include <algorithm>
#include <cmath>

namespace {

// Stands in for ln(max(1.01, maxZoom)) when the maximum is that small.
constexpr double kLnOnePointZeroOne = 0.009950330853168092;

// Without the floor a maximum zoom of 1 would give ln 1 = 0, and sliderPosition would divide by
// zero.
double sliderLog(double maxZoom)
{
    return maxZoom <= 1.01 ? kLnOnePointZeroOne : std::log(maxZoom);
}

} // namespace

// A missing primary id, or one that matches no source, falls back to the first source; only an
// empty list gives no index.
std::optional<qsizetype> AppState::currentIndex() const
{
    if (sources_.isEmpty())
        return std::nullopt;
    if (primaryID_) {
        for (qsizetype i = 0; i < sources_.size(); ++i)
            if (sources_[i].id() == *primaryID_)
                return i;
    }
    return 0;
}

double AppState::visibleDuration() const
{
    const std::optional<qsizetype> index = currentIndex();
    if (!index)
        return 1;
    const double d = sources_[*index].duration();
    // 120 s at zoom 4 show 30 s. The floor keeps the result above zero for very short sources.
    return timelineZoom >= 1 ? std::max(0.05, d / timelineZoom) : std::max(0.05, d);
}

double AppState::maxZoom() const
{
    const std::optional<qsizetype> index = currentIndex();
    if (!index)
        return 200;
    const SourceItem& item = sources_[*index];
    const double d = item.duration();
    // Written as a negation so that a NaN duration takes this branch too.
    if (!(d > 0.1))
        return 200;
    // At the maximum one frame spans 32 points of a view at least 600 wide.
    const double width = std::max(600.0, timelineViewW);
    // 60 s at 25 fps in a view 800 wide give 60 × 25 × 32 / 800 = 60. Half a second at 30 fps
    // gives 0.6 and is raised to 1.
    return std::max(1.0, std::min(4000.0, d * item.fps() * 32.0 / width));
}

// Logarithmic, so equal slider distances multiply the zoom by equal factors: with a maximum of
// 100, zoom 10 sits at 0.5.
double AppState::sliderPosition(double zoom) const
{
    return std::log(zoom) / sliderLog(maxZoom());
}

double AppState::zoomForSliderPosition(double position) const
{
    return std::exp(std::clamp(position, 0.0, 1.0) * sliderLog(maxZoom()));
}

void AppState::rememberView(qsizetype index, double zoom, double start)
{
    // Quietly: a source's remembered view is read back only when it becomes
    // current again, and publishing the source list at wheel rate would
    // redraw every view of the window.
    sources_[index].zoom = zoom;
    sources_[index].viewStart = start;
}

void AppState::zoomTimeline(double zoom, std::optional<double> anchor)
{
    const std::optional<qsizetype> index = currentIndex();
    if (!index)
        return;
    const double oldZoom = timelineZoom;
    const double z = std::max(1.0, std::min(zoom, maxZoom()));
    // While the flag is set, applyZoomSlider returns at once, so moving the slider from here
    // cannot start another zoom.
    isApplyingZoom = true;
    zoomSliderPos = sliderPosition(z);
    isApplyingZoom = false;
    rememberView(*index, z, sources_[*index].viewStart);
    zoomTick_->bump();
    // An unchanged zoom, for instance at a limit, must not recentre the view.
    if (std::abs(z - oldZoom) <= 0.0001)
        return;

    timelineZoom = z;
    double start = 0;
    if (anchor && *anchor > 0) {
        const double d = sources_[*index].duration();
        const double visible = d / z;
        // Centres the anchor within the source's bounds: for 100 s at zoom 4, anchor 90 asks for
        // 77.5 and gets 75.
        start = std::max(0.0, std::min(*anchor - visible / 2, d - visible));
    }
    timelineStart = start;
    rememberView(*index, z, start);
    zoomTick_->bump();
}

void AppState::zoomIn()
{
    // zoomOut divides by the same factor, so one step in and one out cancel unless a limit
    // intervenes.
    zoomTimeline(timelineZoom * 1.35);
}

void AppState::zoomOut()
{
    zoomTimeline(timelineZoom / 1.35);
}

void AppState::zoomToFit()
{
    setZoom(1, 0);
}

void AppState::applyZoomSlider(double position)
{
    if (isApplyingZoom)
        return;
    // Only drags are throttled; a single change of the slider is applied at once.
    if (isZoomDragging && lastZoomApply.isTooSoon())
        return;
    lastZoomApply.mark();
    zoomSliderPos = position;
    zoomTimeline(zoomForSliderPosition(position));
}

void AppState::setZoom(double zoom, double start)
{
    const std::optional<qsizetype> index = currentIndex();
    const double d = index ? sources_[*index].duration() : 0.0;
    const double z = std::max(1.0, std::min(zoom, maxZoom()));
    timelineZoom = z;
    // For 60 s at zoom 3 the start can be 40 at most; with no source it becomes 0.
    timelineStart = std::max(0.0, std::min(start, std::max(0.0, d - d / z)));
    isApplyingZoom = true;
    zoomSliderPos = sliderPosition(z);
    isApplyingZoom = false;
    if (index)
        rememberView(*index, z, timelineStart);
    zoomTick_->bump();
}

void AppState::setTimelineStart(double start)
{
    // Taken before the start is overwritten, since the redraw test below needs the distance moved.
    const double delta = start - timelineStart;
    const double visible = visibleDuration();
    timelineStart = start;
    if (const std::optional<qsizetype> index = currentIndex())
        rememberView(*index, sources_[*index].zoom, start);
    // Sub-pixel moves change the value without a redraw.
    if (std::abs(delta) > std::max(0.0001, visible * 0.0001))
        zoomTick_->bump();
}

void AppState::scrollTimeline(double deltaSeconds)
{
    const std::optional<qsizetype> index = currentIndex();
    if (!index)
        return;
    // Published: set only when it changes, not on every wheel event.
    if (!isScrollingTimeline_)
        setIsScrollingTimeline(true);
    // This only schedules the end of the scroll, so the flag stays set for now.
    endTimelineScroll();
    const double visible = visibleDuration();
    const double d = sources_[*index].duration();
    // With 60 s, 20 visible and a start of 35, scrolling by 10 stops at 40.
    setTimelineStart(std::min(std::max(0.0, d - visible), std::max(0.0, timelineStart + deltaSeconds)));
}

void AppState::beginTimelineScroll()
{
    if (!isScrollingTimeline_)
        setIsScrollingTimeline(true);
}

void AppState::endTimelineScroll()
{
    scrollEndWork.schedule(this, [this] {
        setIsScrollingTimeline(false);
        zoomTick_->bump();
    });
}
