/*
 * Feeds the widget's Qt mouse events to logic_, which decides what a position means and runs the
 * callbacks. Left, right and double clicks meet in press(), where passesThrough() can hand the
 * event on before the logic sees it. A left press that is taken sets pressed_, and that flag
 * decides whether later moves are drags and whether a release counts. The logic hit-tests against
 * its own copy of the widget's size, so syncBounds() must run after each change of geometry or
 * input.
 */
#include "ui/timeline/TimelineInputView.h"

#include "ui/controls/WindowEdge.h"

#include <QMenu>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// Only the exact value "1" switches on; unset, "0" or "true" leave it off. The environment is read
// at each call.
bool switchOn(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::string_view(value) == "1";
}

} // namespace

TimelineInputView::TimelineInputView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::ArrowCursor);
}

TimelineInputView::TimelineInputView(const QRect& frame, TimelineInputLogic::Diagnostics diagnostics, QWidget* parent)
    : QWidget(parent), logic_(std::move(diagnostics))
{
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::ArrowCursor);
    setGeometry(frame);
    syncBounds();
}

void TimelineInputView::syncBounds()
{
    logic_.boundsWidth = width();
    logic_.boundsHeight = height();
}

void TimelineInputView::apply(const TimelineInput& input)
{
    logic_.input = input;
    logic_.input.width = std::max(input.width, 1.0);
    // With the attribute set, Qt delivers the mouse to whatever lies beneath, so the mouse
    // handlers here are not called while the input is disabled.
    setAttribute(Qt::WA_TransparentForMouseEvents, !input.enabled);
    syncBounds();
}

bool TimelineInputView::passesThrough(QMouseEvent* event) const
{
    if (passesToWindowEdge(event, this))
        return true;
    if (!logic_.takesMouseAtY(event->position().y())) {
        // An ignored mouse event travels on to the parent widget.
        event->ignore();
        return true;
    }
    return false;
}

void TimelineInputView::press(QMouseEvent* event, int clickCount)
{
    if (event->button() == Qt::RightButton) {
        if (passesThrough(event))
            return;
        openMenu(event);
        return;
    }
    // The button is tested first, so a middle click is ignored without asking passesThrough().
    if (event->button() != Qt::LeftButton || passesThrough(event)) {
        event->ignore();
        return;
    }
    pressed_ = true;
    logic_.press(event->position().x(), event->position().y(), clickCount);
    event->accept();
}

void TimelineInputView::mousePressEvent(QMouseEvent* event)
{
    press(event, 1);
}

// Qt sends press, release, double click, release. The logic therefore sees a press counted 1, its
// release, then a press counted 2.
void TimelineInputView::mouseDoubleClickEvent(QMouseEvent* event)
{
    press(event, 2);
}

void TimelineInputView::mouseMoveEvent(QMouseEvent* event)
{
    // Both conditions are needed: a press this view let through must not start a drag, and a move
    // without the button held is hovering even if no release arrived.
    if (pressed_ && (event->buttons() & Qt::LeftButton)) {
        logic_.drag(event->position().x());
        event->accept();
        return;
    }
    // Hovering belongs to the active window only, and not while the zoom
    // slider is dragged.
    if (window() == nullptr || !window()->isActiveWindow() || logic_.input.isZoomDragging)
        return;
    const bool overEdge = logic_.hover(event->position().x(), event->position().y()).has_value();
    setCursor(overEdge ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void TimelineInputView::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button in the middle of a drag does not end it.
    if (event->button() != Qt::LeftButton || !pressed_) {
        event->ignore();
        return;
    }
    pressed_ = false;
    logic_.release();
    event->accept();
}

void TimelineInputView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    logic_.exit();
    setCursor(Qt::ArrowCursor);
}

void TimelineInputView::openMenu(QMouseEvent* event)
{
    // Accepted before the target is looked up, so a right click that hits nothing still stops
    // here.
    event->accept();
    if (!logic_.rightPress(event->position().x(), event->position().y()))
        return;
    // Deletion waits for the event loop, so an old menu still handling an action is not destroyed
    // under it.
    if (menu_ != nullptr)
        menu_->deleteLater();
    // Built at each click; every action acts on the target of the last right
    // click at the moment it is chosen.
    menu_ = new QMenu(this);
    menu_->addAction(QStringLiteral("从预设中删除这一段"), this, [this] { logic_.deleteAction(); });
    menu_->addAction(QStringLiteral("在播放头处剪切"), this, [this] { logic_.splitAtPlayheadAction(); });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("删除全部其他段"), this, [this] { logic_.deleteOthersAction(); });
    // TARNELL_NOTMENU: the menu is built and the target stored, nothing shown.
    if (!logic_.diagnostics().notMenu)
        menu_->popup(event->globalPosition().toPoint());
}

void TimelineInputView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    syncBounds();
    writeLayoutLines();
}

void TimelineInputView::writeLayoutLines()
{
    QWidget* top = window();
    // Without a native window there is no real screen position to report, and a view that is its
    // own window has nothing to be measured against.
    if (top == nullptr || top == this || top->windowHandle() == nullptr)
        return;
    const QRect inWindow(mapTo(top, QPoint(0, 0)), size());
    if (switchOn("LAYOUTDBG")) {
        // Screen coordinates already run down from the screen's top here.
        const QPoint global = mapToGlobal(QPoint(0, 0));
        std::fprintf(stderr, "INPUTY y=%.0f..%.0f x=%.0f..%.0f\n", static_cast<double>(global.y()),
                     static_cast<double>(global.y() + height()), static_cast<double>(global.x()),
                     static_cast<double>(global.x() + width()));
    }
    if (switchOn("HITTEST"))
        std::fprintf(stderr, "INPUT x=%.0f topFromWindowTop=%.0f w=%.0f h=%.0f\n", static_cast<double>(inWindow.x()),
                     static_cast<double>(inWindow.y()), static_cast<double>(width()),
                     static_cast<double>(height()));
}
