/*
 * Turns left-button mouse events into a rectangle and the set of row IDs it touches. The event
 * filter hands the window-level copy of each event to handle(), which picks a window, maps the
 * position into it and dispatches to press(), drag() or release(). A press inside the list arms
 * the controller, drags past the threshold grow the band and report changed sets, and the release
 * commits the last set and clears the state. That state lives in members between events, so a drag
 * without an armed press before it does nothing.
 */
#include "model/MarqueeController.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

bool debugLines()
{
    // Read once, at the first call; changing the variable later has no effect.
    static const bool on = qEnvironmentVariable("MARQUEE_DBG") == QLatin1String("1");
    return on;
}

QRectF rectInWindow(const QWidget* view, const QWidget* window)
{
    return QRectF(QPointF(view->mapTo(window, QPoint(0, 0))), QSizeF(view->size()));
}

std::optional<QUuid> rowUUID(const QWidget* row)
{
    // A missing or malformed property parses to a null UUID, which is treated as no ID, so such a
    // row is never put in the hit set.
    const QUuid id = QUuid::fromString(row->property("rowID").toString());
    if (id.isNull())
        return std::nullopt;
    return id;
}

// As the desktop's own rectangle test: the right and bottom edges are
// outside.
bool containsPoint(const QRectF& rect, QPointF p)
{
    return p.x() >= rect.left() && p.x() < rect.right() && p.y() >= rect.top() && p.y() < rect.bottom();
}

} // namespace

void MarqueeController::install()
{
    // The flag is set only after a real installation, so a call made before the application object
    // exists can be repeated later.
    if (installed_)
        return;
    // Without an application object there are no events to watch yet.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        installed_ = true;
    }
}

void MarqueeController::setBandRect(const std::optional<QRectF>& value)
{
    // Emitted before storing, so a directly connected slot that reads bandRect() still sees the
    // old band.
    emit bandRectWillChange(value);
    bandRect_ = value;
}

bool MarqueeController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        // An application filter sees each event once per receiver in the
        // chain; only the window's copy counts, and it comes before the
        // widget under the pointer sees the event.
        if (watched->isWindowType())
            handle(event, static_cast<QWindow*>(watched));
        break;
    default:
        break;
    }
    return false;
}

QWidget* MarqueeController::chooseWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && !collectRowViews(top).isEmpty())
            return top;
    return nullptr;
}

QList<QWidget*> MarqueeController::collectRowViews(QWidget* view)
{
    QList<QWidget*> rows;
    // isHidden() is true for a widget hidden in its own right, not for one that is merely inside a
    // hidden parent. Returning here prunes the whole subtree.
    if (view == nullptr || view->isHidden())
        return rows;
    if (view->inherits("RowMouseView")) {
        rows.append(view);
        return rows;
    }
    for (QObject* child : view->children())
        if (child->isWidgetType())
            rows += collectRowViews(static_cast<QWidget*>(child));
    return rows;
}

std::optional<QRectF> MarqueeController::listViewport(QWidget* window)
{
    return listViewport(collectRowViews(window), window);
}

std::optional<QRectF> MarqueeController::listViewport(const QList<QWidget*>& rows, QWidget* window)
{
    if (rows.isEmpty())
        return std::nullopt;
    for (QWidget* up = rows.first()->parentWidget(); up != nullptr && up != window; up = up->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up))
            return rectInWindow(area, window);
    return std::nullopt;
}

void MarqueeController::handle(QEvent* event, QWindow* source)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseMove)
        return;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Qt delivers the second press of a double click as MouseButtonDblClick, so it has to count as
    // a press for a band to start from it.
    const bool leftPress = (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
                           && mouse->button() == Qt::LeftButton;
    const bool leftRelease = type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton;
    // A move event has no button() of its own; the buttons held down are in buttons().
    const bool leftDrag = type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton);
    if (!leftPress && !leftRelease && !leftDrag)
        return;

    // A menu or tooltip lying over the list owns its presses and drags: mapped
    // through the desktop they would draw a band on the rows beneath it.
    if (source != nullptr && (source->type() == Qt::Popup || source->type() == Qt::ToolTip))
        return;
    // Only presses are stopped here. Drags and releases delivered to other windows still go
    // through while a popup is open.
    if (leftPress && QApplication::activePopupWidget() != nullptr)
        return;

    QWidget* window = chooseWindow();
    if (window == nullptr)
        return;
    // The event's own position when it belongs to that window; else mapped
    // through the desktop.
    const QPointF point = (source != nullptr && source == window->windowHandle())
                              ? mouse->position()
                              : QPointF(window->mapFromGlobal(mouse->globalPosition().toPoint()));
    if (leftPress)
        press(window, point);
    else if (leftDrag)
        drag(window, point);
    else
        release();
}

void MarqueeController::press(QWidget* window, QPointF point)
{
    const std::optional<QRectF> viewport = listViewport(window);
    if (!viewport) {
        armed = false;
        startPoint.reset();
        didDrag = false;
        return;
    }
    // For a list 300 wide and 200 high at (0, 40), a press arms with x from 0 up to but not
    // including 288 and y from 42 up to but not including 238. The max() keeps a list narrower
    // than the lane from getting a negative width.
    const QRectF area(viewport->x(), viewport->y() + armInsetY, std::max(0.0, viewport->width() - scrollbarLane),
                      viewport->height() - 2 * armInsetY);
    // The list's own scrollbar takes its drags.
    const QWidget* hit = window->childAt(point.toPoint());
    const bool onScrollbar = hit != nullptr && hit->inherits("ScrollerDragView");
    const bool ok = containsPoint(area, point) && !onScrollbar;
    if (debugLines())
        std::fprintf(stderr, "MQ arm p=%d,%d vp=%d,%d,%d,%d ok=%s\n", int(point.x()), int(point.y()), int(area.x()),
                     int(area.y()), int(area.width()), int(area.height()), ok ? "true" : "false");
    armed = ok;
    startPoint = ok ? std::optional<QPointF>(point) : std::nullopt;
    window_ = ok ? window : nullptr;
    didDrag = false;
}

void MarqueeController::drag(QWidget* window, QPointF point)
{
    // The band stays tied to the window it was armed in. window_ is a QPointer, so it becomes null
    // if that window is destroyed, and the drag is then ignored.
    if (!armed || !startPoint || window != window_)
        return;
    const QPointF d = point - *startPoint;
    if (!didDrag) {
        // The comparison is strict: moving 3 right and 3 down (about 4.24) starts a band, moving
        // exactly 4 sideways does not. Once didDrag is set, coming back near the press does not
        // end the band.
        if (!(std::hypot(d.x(), d.y()) > dragThreshold))
            return;
        didDrag = true;
    }
    // The press can be any corner of the band, so the smaller coordinates give the top left. From
    // (50, 80) to (20, 100) the band is at (20, 80), 30 wide and 20 high.
    const QRectF band(std::min(point.x(), startPoint->x()), std::min(point.y(), startPoint->y()), std::abs(d.x()),
                      std::abs(d.y()));
    setBandRect(band);

    const QList<QWidget*> rows = collectRowViews(window);
    // Kept until the release once found: the first row, in collection order, that holds the press
    // or touches the band. If that row has no valid ID, the next drag tries again.
    if (!firstHit) {
        for (QWidget* row : rows) {
            const QRectF frame = rectInWindow(row, window);
            // The containment test finds the row under the press even when the band has no width
            // or height, for which intersects() is false.
            if (containsPoint(frame, *startPoint) || frame.intersects(band)) {
                firstHit = rowUUID(row);
                break;
            }
        }
    }
    // One walk of the window's widgets per move: the viewport is found from
    // the rows already collected.
    const QRectF viewport = listViewport(rows, window).value_or(QRectF());
    // Stays empty when no list encloses the rows, since the viewport is then a null rectangle and
    // so is each intersection with it.
    QSet<QUuid> hits;
    for (QWidget* row : rows) {
        // Rows scrolled out of the list's visible part are never hit.
        const QRectF visible = rectInWindow(row, window).intersected(viewport);
        if (!visible.isNull() && visible.intersects(band))
            if (const std::optional<QUuid> id = rowUUID(row))
                hits.insert(*id);
    }
    if (debugLines())
        std::fprintf(stderr, "MQ drag ids=%d rect=%dx%d\n", int(hits.size()), int(band.width()), int(band.height()));
    // A band that shrinks back off its rows reports an empty set, while one that has touched no
    // row yet reports nothing.
    if (hits != lastIDs) {
        lastIDs = hits;
        if (onSelect)
            onSelect(hits, firstHit);
    }
}

void MarqueeController::release()
{
    // Must run before the resets below, which clear what it passes on. A click that never became a
    // band commits nothing, but a band that ends over no rows commits an empty set.
    if (didDrag && onCommit)
        onCommit(lastIDs, firstHit);
    firstHit.reset();
    lastIDs.clear();
    // Cleared before window_, so a slot called directly by the signal can still ask bandWindow()
    // where the band was.
    setBandRect(std::nullopt);
    armed = false;
    startPoint.reset();
    window_ = nullptr;
    didDrag = false;
}
