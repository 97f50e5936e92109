#pragma once

#include "ui/controls/ListScrollModel.h"

#include <QPointer>
#include <QWidget>
#include <functional>

// The mouse side of the list scrollbar: a drag moves the thumb by the
// pointer's distance from the press (a press alone scrolls nothing).
class ScrollerDragView : public QWidget {
    Q_OBJECT

public:
    explicit ScrollerDragView(QWidget* parent = nullptr);

    double trackHeight = 1;
    double thumbHeight = 1;
    double progress = 0;
    std::function<void(double)> onDrag;

    bool isDragging() const { return dragging_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double startPos_ = 0;
    double startProgress_ = 0;
    bool dragging_ = false;
};

// The thin vertical scrollbar that a list draws along its trailing edge in
// place of the platform's: a 9-point strip with a 3-point gold capsule track
// and thumb. It follows its model and scrolls the list through it; it hides
// itself while the list has no more than one point to scroll.
class ListScroller : public QWidget {
    Q_OBJECT

public:
    static constexpr int stripWidth = 9;

    explicit ListScroller(ListScrollModel& model, QWidget* parent = nullptr);

    ListScrollGeometry geometry() const;
    ScrollerDragView* dragView() const { return drag_; }

    // Places a scrollbar over `area`'s trailing edge, `trailingInset` points
    // in from it, hides the area's own scroll bars and keeps the scrollbar in
    // place as the area resizes. The model and the scrollbar are children of
    // the area.
    static ListScroller* attach(QAbstractScrollArea* area, int trailingInset = 0);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place(const QWidget* area);

    ListScrollModel& model_;
    int trailingInset_ = 0;
    ScrollerDragView* drag_;
};
