#pragma once

#include <QPainterPath>
#include <QRectF>

// The diamond that heads the timeline's segment guides: top middle, right
// middle, bottom middle, left middle, closed.
QPainterPath diamondPath(const QRectF& rect);
