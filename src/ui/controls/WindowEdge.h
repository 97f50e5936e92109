#pragma once

#include <QPointF>

class QMouseEvent;
class QWidget;

// The window-edge pass-through rule of every custom input widget: a press
// within 6 points of any edge of the window belongs to the window (its
// resizing), never to the widget under it.
//
// `pointInParent` is in the coordinates of the widget's parent (the widget
// itself when it has none). A widget that is in no window answers false and
// keeps its own hit rule. Comparisons are strict: exactly 6 points from an
// edge is not near.
bool isNearWindowEdge(QPointF pointInParent, const QWidget* view);

// The rule applied to a mouse event that `view` received: true (and the
// event ignored, so it passes on) when the press lies near the window edge.
bool passesToWindowEdge(QMouseEvent* event, const QWidget* view);
