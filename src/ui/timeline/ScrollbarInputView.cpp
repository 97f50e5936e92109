/*
 * Turns a left-button drag into scroll progress and reports it through optional callbacks. The
 * owner supplies the lengths and current progress; a press records the starting point, moves
 * report from it and the release ends the drag.
 */
#include "ui/timeline/ScrollbarInputView.h"

#include "ui/controls/WindowEdge.h"
#include "ui/timeline/SegScrollGeometry.h"

#include <QMouseEvent>
#include <cstdio>
#include <cstdlib>
#include <cstring>

ScrollbarInputView::ScrollbarInputView(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

double ScrollbarInputView::along(const QMouseEvent* event) const
{
    return vertical ? event->position().y() : event->position().x();
}

void ScrollbarInputView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || passesToWindowEdge(event, this)) {
        // Ignoring the event lets Qt offer it to the parent widget.
        event->ignore();
        return;
    }
    const char* dev = std::getenv("QUENBY_DEV");
    if (dev != nullptr && std::strcmp(dev, "1") == 0)
        std::fprintf(stderr, "SB down %d\n", int(event->position().x()));
    if (onBegan)
        onBegan();
    // Read after onBegan, so progress set by that callback becomes the drag's start.
    startPos_ = along(event);
    startProgress_ = progress;
    dragging_ = true;
}

void ScrollbarInputView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    // Measured from the press, not the previous move, so rounding does not build up.
    progress = scrollDragProgress(startProgress_, startPos_, along(event), trackLength, thumbLength);
    if (onDrag)
        onDrag(progress);
}

void ScrollbarInputView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_ || event->button() != Qt::LeftButton)
        return;
    dragging_ = false;
    if (onEnded)
        onEnded();
}
