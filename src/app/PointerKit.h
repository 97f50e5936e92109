#pragma once

#include <QEvent>
#include <QPointF>

class QWidget;

// What the pointer self-tests use to act as a person's mouse would: events
// made in code and handed to the window's own event handling, so that the
// window's hit testing picks the widget under the point, grabs the mouse on
// a press and so on, exactly as for a real pointer.
namespace pointerkit {

enum class Kind { leftDown, leftDragged, leftUp, rightDown, moved };

// The first visible window, the main window before any other; null when none.
QWidget* firstVisibleWindow();

// One event of the kind at the point (window coordinates, top-left origin),
// delivered synchronously to the window's native handle. Without a handle
// nothing is sent.
void sendMouseEvent(QWidget* window, Kind kind, QPointF point);

// Runs the main event loop in place for this long: timers and queued work
// falling due meanwhile run inside the call.
void pumpMainRunLoop(double seconds);

// The window point of the film strip's middle row, `dx` points from the start
// of the timeline's track area, after the shared timeline probe.
QPointF filmPoint(double dx);

// The window point of the ruler's middle row, `dx` points from the start of
// the track area: where a click places the playhead (a click on the film
// strip picks a segment instead).
QPointF rulerPoint(double dx);

// An event of the kind on the film strip at dx, then a pump (0.02 s unless
// told).
void sendFilmMouseEvent(Kind kind, double dx, QWidget* window, double pumpSeconds = 0.02);
// The pointer moved over the film strip at dx, then a 0.15 s pump.
void hoverFilmTrack(double dx, QWidget* window);

} // namespace pointerkit
