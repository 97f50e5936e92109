#include "app/EventMonitor.h"

#include "app/AppDelegate.h"
#include "diagnostics/StallWatch.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace {

// A text field of the main window (the search field): while it has the
// focus, typing goes to it and the single-key shortcuts stand aside.
bool isMainWindowTextField(const QWidget* widget)
{
    return widget != nullptr && widget->testAttribute(Qt::WA_InputMethodEnabled)
           && qobject_cast<QMainWindow*>(widget->window()) != nullptr;
}

QWidget* widgetOfWindow(const QObject* window)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window)
            return top;
    return nullptr;
}

// A press elsewhere in the main window ends the editing of its text field,
// as in any desktop program. Qt moves the focus on a press only to a widget
// that takes it on a click; the rows, the preview and the panels take none,
// so the field would otherwise keep every key that follows (→ and O typed
// into the search instead of stepping and setting the Out).
void releaseTextFocusOnPressElsewhere(QObject* window, const QMouseEvent& press)
{
    QWidget* field = QApplication::focusWidget();
    if (!isMainWindowTextField(field))
        return;
    QWidget* top = widgetOfWindow(window);
    if (top == nullptr || top != field->window())
        return;
    QWidget* target = top->childAt(press.position().toPoint());
    // The same walk as Qt's own on a press: up from the widget under the
    // pointer to the first one that takes the focus on a click (Qt then
    // gives it the focus) or to the field itself (a click inside it).
    for (QWidget* widget = target; widget != nullptr && widget != top; widget = widget->parentWidget()) {
        if (widget == field || widget->focusProxy() == field)
            return;
        if (widget->isEnabled() && (widget->focusPolicy() & Qt::ClickFocus) != 0)
            return;
    }
    field->clearFocus();
}

// Qt hands the focus back to the last focused widget (or the first one that
// takes it) when a window is activated again or a popup closes; for a text
// field of the main window that would swallow every key that follows.
void dropRestoredTextFocus(QObject* watched, const QFocusEvent& event)
{
    if (!watched->isWidgetType())
        return;
    const Qt::FocusReason reason = event.reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        return;
    auto* widget = static_cast<QWidget*>(watched);
    if (!isMainWindowTextField(widget))
        return;
    // Taking the focus away while Qt is still handing it over confuses its
    // bookkeeping: the next turn of the loop is soon enough for any key.
    QPointer<QWidget> field(widget);
    QMetaObject::invokeMethod(
        widget,
        [field] {
            if (field && field->hasFocus())
                field->clearFocus();
        },
        Qt::QueuedConnection);
}

// Esc leaves full screen, as it does in the other programs of this desktop;
// the key goes on to the window as before.
void leaveFullScreen(QWindow* window)
{
    if (window == nullptr || !(window->windowStates() & Qt::WindowFullScreen))
        return;
    if (auto* main = qobject_cast<QMainWindow*>(widgetOfWindow(window)))
        main->showNormal();
}

// Esc in a text field of the main window hands the keys back to the window:
// the field keeps its text and the single keys act again. The key does
// nothing else.
bool escapeLeavesTextField(const QKeyEvent& key)
{
    if (key.key() != Qt::Key_Escape)
        return false;
    QWidget* field = QApplication::focusWidget();
    if (!isMainWindowTextField(field))
        return false;
    field->clearFocus();
    return true;
}

} // namespace

EventMonitor::EventMonitor(AppDelegate& delegate, bool logClicks, QObject* parent)
    : QObject(parent), delegate_(&delegate), logClicks_(logClicks)
{
}

bool EventMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (!delegate_)
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!delegate_->willConsumeKeyDown(*key) && !delegate_->holdsBackMenuKey(*key))
            return false;
        key->accept();
        return true;
    }
    case QEvent::KeyPress: {
        if (!watched->isWindowType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (escapeLeavesTextField(*key))
            return true;
        const bool consumed = delegate_->handleKeyDown(*key);
        if (!consumed && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier)
            leaveFullScreen(static_cast<QWindow*>(watched));
        return consumed;
    }
    case QEvent::KeyRelease:
        if (watched->isWindowType())
            delegate_->handleKeyUp(*static_cast<QKeyEvent*>(event));
        return false;
    case QEvent::Wheel:
        return watched->isWindowType()
               && delegate_->handleScrollWheel(*static_cast<QWheelEvent*>(event), static_cast<QWindow*>(watched));
    case QEvent::FocusIn:
        dropRestoredTextFocus(watched, *static_cast<QFocusEvent*>(event));
        return false;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched->isWindowType())
            releaseTextFocusOnPressElsewhere(watched, *mouse);
        if (logClicks_ && watched->isWindowType() && mouse->button() == Qt::LeftButton) {
            const QPointF at = mouse->position();
            StallWatch::log(QStringLiteral("窗口收到点击 %1,%2").arg(static_cast<int>(at.x())).arg(static_cast<int>(at.y())));
        }
        return false;
    }
    default:
        return false;
    }
}
