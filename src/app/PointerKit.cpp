/*
 * Makes mouse events in code, sends them to a window's native handle and runs the event loop for a
 * while so that their effects can take place. The film-strip functions turn a distance along the
 * track into a window point, send one event there and then pump. Positions come from the shared
 * TimelineProbe at the time of each call, so they are only as current as the probe.
 */
#include "app/PointerKit.h"

#include "app/HookWindows.h"
#include "ui/timeline/TimelineLayout.h"
#include "ui/timeline/TimelineProbe.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>

namespace pointerkit {
namespace {

constexpr double kHoverPump = 0.15;

struct EventShape {
    QEvent::Type type;
    Qt::MouseButton button;  // the button that changed
    Qt::MouseButtons held;   // the buttons down after the event
};

EventShape shapeOf(Kind kind)
{
    switch (kind) {
    case Kind::leftDown:
        return {QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton};
    case Kind::leftDragged:
        return {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton};
    case Kind::leftUp:
        return {QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton};
    case Kind::rightDown:
        return {QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton};
    case Kind::moved:
        break;
    }
    // A plain move has no changed button and none held, unlike a drag, which is a move with the
    // left button down.
    return {QEvent::MouseMove, Qt::NoButton, Qt::NoButton};
}

// Milliseconds since the process's clock started, as event timestamps count.
quint64 uptimeMilliseconds()
{
    // Being static, the clock starts at the first call and is shared by later ones, so timestamps
    // do not start over between events.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return static_cast<quint64>(clock.elapsed());
}

} // namespace

QWidget* firstVisibleWindow()
{
    return hookwindows::firstVisibleWindow();
}

void sendMouseEvent(QWidget* window, Kind kind, QPointF point)
{
    // A widget has no window handle until its native window has been created.
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (handle == nullptr)
        return;
    const EventShape shape = shapeOf(kind);
    // The point is given as both local and scene position, as the event goes to the top-level
    // handle, where the two are the same.
    QMouseEvent event(shape.type, point, point, handle->mapToGlobal(point), shape.button, shape.held,
                      Qt::NoModifier, QPointingDevice::primaryPointingDevice());
    event.setTimestamp(uptimeMilliseconds());
    QCoreApplication::sendEvent(handle, &event);
}

void pumpMainRunLoop(double seconds)
{
    QEventLoop loop;
    // The timer is set before the loop starts, since exec blocks until quit. Seconds are cut to
    // whole milliseconds: 0.02 gives 20.
    QTimer::singleShot(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)), &loop, &QEventLoop::quit);
    loop.exec();
}

QPointF filmPoint(double dx)
{
    const TimelineProbe& probe = TimelineProbe::shared();
    // With the origin at (10, 100), inset 8, filmTop 30 and filmHeight 40, a dx of 50 gives (68,
    // 150).
    return {probe.origin.x() + probe.inset + dx, probe.origin.y() + probe.filmTop + 0.5 * probe.filmHeight};
}

QPointF rulerPoint(double dx)
{
    const TimelineProbe& probe = TimelineProbe::shared();
    return {probe.origin.x() + probe.inset + dx, probe.origin.y() + timelinelayout::kRulerHeight / 2};
}

void sendFilmMouseEvent(Kind kind, double dx, QWidget* window, double pumpSeconds)
{
    // sendMouseEvent returns after the window has handled the event; the pump is for timers and
    // queued work that the handling left behind.
    sendMouseEvent(window, kind, filmPoint(dx));
    pumpMainRunLoop(pumpSeconds);
}

void hoverFilmTrack(double dx, QWidget* window)
{
    sendMouseEvent(window, Kind::moved, filmPoint(dx));
    pumpMainRunLoop(kHoverPump);
}

} // namespace pointerkit
