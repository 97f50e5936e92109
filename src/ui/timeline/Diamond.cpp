/*
 * Traces a closed four-point outline through the midpoints of a rectangle's sides, clockwise from
 * the top one.
 */
#include "ui/timeline/Diamond.h"

QPainterPath diamondPath(const QRectF& rect)
{
    QPainterPath path;
    path.moveTo(rect.center().x(), rect.top());
    path.lineTo(rect.right(), rect.center().y());
    path.lineTo(rect.center().x(), rect.bottom());
    path.lineTo(rect.left(), rect.center().y());
    path.closeSubpath();
    return path;
}
