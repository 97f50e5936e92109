/*
 * Mirrors the scroll state of a list for a custom scrollbar and sends scroll requests back.
 * Changes of the list's own scroll bar lead to a report, which is stored and announced if it
 * differs enough; a scroll request sets that same bar and so returns as a report.
 */
#include "ui/controls/ListScrollModel.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

void ListScrollModel::update(double offset, double contentHeight, double viewportHeight)
{
    // The comparison is with the stored values, so small steps add up: from 0, an offset of 0.3 is
    // dropped but a following 0.6 is stored.
    if (std::abs(offset - offset_) < 0.5 && std::abs(contentHeight - contentHeight_) < 0.5 &&
        std::abs(viewportHeight - viewportHeight_) < 0.5)
        return;
    offset_ = offset;
    contentHeight_ = contentHeight;
    viewportHeight_ = viewportHeight;
    emit changed();
}

void ListScrollModel::scrollTo(double target)
{
    if (scrollView_.isNull())
        return;
    const double overflow = std::max(0.0, contentHeight_ - viewportHeight_);
    const double y = std::clamp(target, 0.0, overflow);
    scrollView_->verticalScrollBar()->setValue(int(std::lround(y)));
}

void ListScrollModel::follow(QAbstractScrollArea* area)
{
    if (area == nullptr)
        return;
    scrollView_ = area;
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* bar = area->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ListScrollModel::report);
    connect(bar, &QScrollBar::rangeChanged, this, &ListScrollModel::report);
    report();
}

void ListScrollModel::report()
{
    if (scrollView_.isNull())
        return;
    const QScrollBar* bar = scrollView_->verticalScrollBar();
    const double viewport = scrollView_->viewport()->height();
    update(bar->value(), bar->maximum() + viewport, viewport);
}

// For a track of 200, content 1000, viewport 200 and offset 400, the thumb is 40, the free space
// 160 and the progress 0.5, so the thumb's top is at 80.
ListScrollGeometry listScrollGeometry(double trackLength, double contentHeight, double viewportHeight,
                                      double offset)
{
    ListScrollGeometry g;
    const double ratio = viewportHeight / std::max(contentHeight, 1.0);
    g.thumb = std::max(30.0, trackLength * std::min(ratio, 1.0));
    g.free = std::max(trackLength - g.thumb, 0.0);
    const double overflow = contentHeight - viewportHeight;
    g.progress = overflow > 0 ? std::clamp(offset / overflow, 0.0, 1.0) : 0.0;
    g.shown = overflow > 1;
    return g;
}
