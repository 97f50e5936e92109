/*
 * Ties the timeline's view start, held by the model in seconds, to a scrollbar that works in
 * points. The bar reads and writes its offset through callbacks that convert with the model's
 * current scale, while a thumb drag skips that conversion and maps progress straight onto the
 * range of valid starts.
 */
#include "ui/timeline/TimelineScrollRow.h"

#include "model/AppState.h"
#include "ui/timeline/SegScrollbar.h"

#include <algorithm>

namespace {

double pointsPerSecond(const AppState& state)
{
    // The floor keeps offsetSet's division finite at a zero scale.
    return std::max(state.timelinePps, 0.0001);
}

} // namespace

TimelineScrollRow::TimelineScrollRow(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), bar_(new SegScrollbar(QStringLiteral("timeline"), state.scheduler().clock(), this))
{
    setObjectName(QStringLiteral("timelineScrollRow"));
    bar_->lineShift = 0;
    bar_->thickness = 6;
    bar_->offsetGet = [this] { return pointsPerSecond(state_) * state_.timelineStart; };
    bar_->offsetSet = [this](double value) { state_.setTimelineStart(value / pointsPerSecond(state_)); };
    bar_->onDragBegan = [this] { state_.beginTimelineScroll(); };
    bar_->onDragMoved = [this](double progress) { dragMoved(progress); };
    bar_->onDragEnded = [this] { state_.endTimelineScroll(); };
    refresh();
}

void TimelineScrollRow::refresh()
{
    bar_->setContent(std::max(state_.timelineContentW, 1.0), std::max(state_.timelineViewW, 1.0));
}

void TimelineScrollRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    bar_->setGeometry(rect());
}

void TimelineScrollRow::dragMoved(double progress)
{
    const std::optional<SourceItem> item = state_.currentItem();
    if (!item)
        return;
    const double duration = item->duration();
    const double visible = duration / std::max(state_.timelineZoom, 1.0);
    // A 100 s clip at zoom 4 shows 25 s, so maxStart is 75 and progress 0.5 starts the view at
    // 37.5 s.
    const double maxStart = std::max(duration - visible, 0.0);
    state_.setTimelineStart(std::min(std::max(progress * maxStart, 0.0), maxStart));
}
