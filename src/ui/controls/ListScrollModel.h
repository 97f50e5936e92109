#pragma once

#include <QAbstractScrollArea>
#include <QObject>
#include <QPointer>

// The scroll geometry of one list that draws its own thin scrollbar, as the
// list last reported it, and a weak handle on the list's scroll area so that
// the scrollbar can scroll it. Lengths are in points.
class ListScrollModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    double offset() const { return offset_; }
    double contentHeight() const { return contentHeight_; }
    double viewportHeight() const { return viewportHeight_; }
    QAbstractScrollArea* scrollView() const { return scrollView_; }
    void setScrollView(QAbstractScrollArea* view) { scrollView_ = view; }

    // Stores a report; one that moves no value by half a point or more
    // changes nothing, so scroll steps do not republish needlessly.
    void update(double offset, double contentHeight, double viewportHeight);
    // Scrolls the list to `target`, held within its scrollable range; nothing
    // once the list is gone.
    void scrollTo(double target);

    // Follows `area` from now on: its scroll position, content and viewport
    // heights, reported whenever one of them changes. The list scrolls per
    // pixel, so the content is the scroll range plus the viewport.
    void follow(QAbstractScrollArea* area);
    // Reports the followed list's geometry now.
    void report();

signals:
    // Sent after a report changed the stored values.
    void changed();

private:
    double offset_ = 0;
    double contentHeight_ = 0;
    double viewportHeight_ = 0;
    QPointer<QAbstractScrollArea> scrollView_;
};

// The list scrollbar's geometry on a track `trackLength` tall. The thumb is
// never shorter than 30 points; it is drawn only when there is more than one
// point to scroll.
struct ListScrollGeometry {
    double thumb = 0;
    double free = 0;
    double progress = 0;
    bool shown = false;
    double thumbTop() const { return free * progress; }
};
ListScrollGeometry listScrollGeometry(double trackLength, double contentHeight, double viewportHeight,
                                      double offset);
