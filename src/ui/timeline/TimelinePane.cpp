#include "ui/timeline/TimelinePane.h"

#include "model/AppState.h"
#include "ui/mainwindow/Panel.h"
#include "ui/mainwindow/RegionSlot.h"
#include "ui/timeline/ThumbCache.h"
#include "ui/timeline/TimelineContent.h"

#include <QMetaObject>
#include <algorithm>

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
    scrollRow_ = new RegionSlot(nullptr, column_);
    scrollRow_->setObjectName(QStringLiteral("timelineScrollRowSlot"));

    // The model announces changes before it stores them.
    connect(&state_, &AppState::objectWillChange, this, &TimelinePane::requestSync);
    syncToModel();
}

TimelinePane::~TimelinePane() = default;

void TimelinePane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void TimelinePane::requestSync()
{
    if (syncQueued_)
        return;
    syncQueued_ = true;
    QMetaObject::invokeMethod(this, [this] {
        syncQueued_ = false;
        syncToModel();
    }, Qt::QueuedConnection);
}

void TimelinePane::syncToModel()
{
    const std::optional<SourceItem> item = state_.currentItem();
    const std::optional<QUuid> id = item ? std::optional<QUuid>(item->id()) : std::nullopt;
    if (id != contentSource_) {
        contentSource_ = id;
        if (content_)
            content_->deleteLater();
        content_ = nullptr;
        if (id) {
            content_ = new TimelineContent(state_, thumbs_, body_);
            content_->setObjectName(QStringLiteral("timelineContent"));
            content_->show();
        }
    }
    body_->setVisible(id.has_value());
    scrollRow_->setVisible(id.has_value());
    layoutParts();
}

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
    if (content_)
        content_->setGeometry(body_->rect());
}
