/*
 * Maps a point to window coordinates and compares it with a fixed margin, then lets a mouse event
 * go on when it falls inside that margin.
 */
#include "ui/controls/WindowEdge.h"

#include <QMouseEvent>
#include <QWidget>

namespace {

constexpr double kEdgePoints = 6.0;

} // namespace

bool isNearWindowEdge(QPointF pointInParent, const QWidget* view)
{
    if (view == nullptr)
        return false;
    const QWidget* window = view->window();
    // A widget that was never placed in a shown window has no window yet.
    if (window == nullptr || window->windowHandle() == nullptr)
        return false;
    QPointF point = pointInParent;
    if (const QWidget* parent = view->parentWidget())
        point = parent->mapTo(window, pointInParent);
    const double width = window->width();
    const double height = window->height();
    // In a window 800 wide, x counts as near below 6 and above 794.
    return point.x() < kEdgePoints || point.y() < kEdgePoints || point.x() > width - kEdgePoints ||
           point.y() > height - kEdgePoints;
}

bool passesToWindowEdge(QMouseEvent* event, const QWidget* view)
{
    const QPointF inParent = view->parentWidget() != nullptr ? view->mapToParent(event->position()) : event->position();
    if (!isNearWindowEdge(inParent, view))
        return false;
    // Qt offers an ignored mouse event to the parent widget next, so on true the caller should
    // return without handling it.
    event->ignore();
    return true;
}
