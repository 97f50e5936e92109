/*
 * Shows a list's scroll position as a thin thumb and turns drags into scrolling. A drag yields a
 * progress from 0 to 1, which the model converts into a scroll of the list; the list's report then
 * comes back through the model and refreshes thumb and drag view. Event filters on the area and
 * its viewport keep the strip in place and its figures current.
 */
#include "ui/controls/ListScroller.h"

#include "store/ThemeStore.h"
#include "ui/controls/WindowEdge.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

ScrollerDragView::ScrollerDragView(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ScrollerDragView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || passesToWindowEdge(event, this)) {
        event->ignore();
        return;
    }
    startPos_ = event->position().y();
    // Moves are measured from the progress at the press, not from the last one. The list's report
    // overwrites progress during a drag with a value rounded to whole pixels, and building on that
    // would let the thumb drift from the pointer.
    startProgress_ = progress;
    dragging_ = true;
}

void ScrollerDragView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    // The distance the thumb can travel, at least 1 to avoid dividing by zero. With a track of 200
    // and a thumb of 40, moving 40 points adds 0.25.
    const double span = std::max(trackHeight - thumbHeight, 1.0);
    progress = std::clamp(startProgress_ + (event->position().y() - startPos_) / span, 0.0, 1.0);
    if (onDrag)
        onDrag(progress);
}

void ScrollerDragView::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
}

ListScroller::ListScroller(ListScrollModel& model, QWidget* parent)
    : QWidget(parent), model_(model), drag_(new ScrollerDragView(this))
{
    setFixedWidth(stripWidth);
    drag_->onDrag = [this](double p) {
        model_.scrollTo(p * std::max(0.0, model_.contentHeight() - model_.viewportHeight()));
    };
    connect(&model_, &ListScrollModel::changed, this, &ListScroller::refresh);
    refresh();
}

// Hides QWidget::geometry(): in this class the name means the thumb's layout, and the widget's own
// rectangle comes from rect().
ListScrollGeometry ListScroller::geometry() const
{
    const double overflow = std::max(0.0, model_.contentHeight() - model_.viewportHeight());
    // An elastic overscroll's negative offset passes on; the thumb stays at the top.
    return listScrollGeometry(height(), model_.contentHeight(), model_.viewportHeight(),
                              std::min(model_.offset(), overflow));
}

void ListScroller::refresh()
{
    const ListScrollGeometry g = geometry();
    drag_->setGeometry(rect());
    drag_->trackHeight = height();
    drag_->thumbHeight = g.thumb;
    drag_->progress = g.progress;
    setVisible(g.shown);
    update();
}

void ListScroller::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void ListScroller::paintEvent(QPaintEvent*)
{
    const ListScrollGeometry g = geometry();
    if (!g.shown)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double x = (width() - 3) / 2.0;
    QColor track = T::gold();
    track.setAlphaF(0.07f);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(x, 0, 3, height()), 1.5, 1.5);
    QColor thumb = T::gold();
    thumb.setAlphaF(0.3f);
    painter.setBrush(thumb);
    painter.drawRoundedRect(QRectF(x, g.thumbTop(), 3, g.thumb), 1.5, 1.5);
}

ListScroller* ListScroller::attach(QAbstractScrollArea* area, int trailingInset)
{
    auto* model = new ListScrollModel(area);
    auto* scroller = new ListScroller(*model, area);
    scroller->trailingInset_ = trailingInset;
    area->installEventFilter(scroller);
    area->viewport()->installEventFilter(scroller);
    // Comes after the scroller is connected to the model, so the first report already reaches it.
    model->follow(area);
    scroller->place(area);
    return scroller;
}

void ListScroller::place(const QWidget* area)
{
    setGeometry(area->width() - trailingInset_ - stripWidth, 0, stripWidth, area->height());
    raise();
}

bool ListScroller::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Resize)
        return QWidget::eventFilter(watched, event);
    if (watched == model_.scrollView()) {
        place(static_cast<QWidget*>(watched));
    } else {
        // The viewport is laid out after its area: its new height is known here.
        model_.report();
    }
    return QWidget::eventFilter(watched, event);
}
