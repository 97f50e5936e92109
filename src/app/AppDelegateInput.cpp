/*
 * Turns key strokes and wheel turns into calls on the model and tells the caller whether the event
 * is used up. A key passes twice: willConsumeKeyDown answers beforehand without acting, then
 * handleKeyDown acts. Both find their row through shortcutFor, so the two answers agree as long as
 * the model and focus do not change in between. Wheel turns are measured against the window's
 * content, and a separate decision makes them a zoom, a pan or nothing.
 */
#include "app/AppDelegate.h"

#include "app/KeyStroke.h"
#include "app/MenuCommands.h"
#include "app/ScrollWheel.h"
#include "app/ShortcutTable.h"
#include "app/StartupEnvironment.h"
#include "ui/settings/ShortcutGate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace {

bool hasApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// A modal dialog (application- or window-modal) or an open menu is up.
bool modalUp()
{
    return hasApplication() && (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr);
}

// The focused widget takes typed text, so typing is never taken from it.
bool textInputFocused()
{
    if (!hasApplication())
        return false;
    const QWidget* focus = QApplication::focusWidget();
    // Qt sets this attribute on widgets that accept input-method text, so custom editors count as
    // well as the stock text fields.
    return focus != nullptr && focus->testAttribute(Qt::WA_InputMethodEnabled);
}

// What the window shows below its menu bar.
QWidget* contentView(QWidget* window)
{
    if (auto* main = qobject_cast<QMainWindow*>(window))
        return main->centralWidget();
    return window;
}

QWidget* widgetOf(const QWindow* window)
{
    // Without the null test an absent window would match the first widget that has no native
    // window yet, as its handle is null too.
    if (window == nullptr || !hasApplication())
        return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == window)
            return widget;
    return nullptr;
}

} // namespace

bool AppDelegate::keysPassThrough() const
{
    // An empty `state` is part of this test, so a row returned by shortcutFor implies a model.
    // That is why the callers dereference `state` without another check.
    return !state || ShortcutGate::settingsOpen || modalUp() || textInputFocused();
}

const shortcuts::Row* AppDelegate::shortcutFor(const KeyStroke& stroke) const
{
    if (keysPassThrough() || stroke.characters.isEmpty())
        return nullptr;
    return shortcuts::match(stroke);
}

bool AppDelegate::willConsumeKeyDown(const QKeyEvent& event) const
{
    const shortcuts::Row* row = shortcutFor(KeyStroke::fromEvent(event));
    return row != nullptr && shortcuts::consumes(*row, *state);
}

bool AppDelegate::holdsBackMenuKey(const QKeyEvent& event) const
{
    // shortcutFor finds nothing while the settings window is open, so these keys need this
    // separate question.
    return ShortcutGate::settingsOpen && menucommands::isPlainKeyShortcut(event.keyCombination());
}

bool AppDelegate::handleKeyDown(const QKeyEvent& event)
{
    const KeyStroke stroke = KeyStroke::fromEvent(event);
    const shortcuts::Row* row = shortcutFor(stroke);
    if (row == nullptr)
        return false;
    // Whether it is consumed is settled before the action changes the model.
    const bool consumed = shortcuts::consumes(*row, *state);
    const shortcuts::Context context{environmentEquals(QStringLiteral("QUENBY_DEV"), QStringLiteral("1"), environment_)};
    // The action runs even when the row does not consume the key; the event then also travels on
    // to the focused widget.
    shortcuts::perform(*row, *state, stroke, context);
    return consumed;
}

void AppDelegate::handleKeyUp(const QKeyEvent&) {}

bool AppDelegate::handleScrollWheel(const QWheelEvent& event, const QWindow* window)
{
    // Unlike the key handlers, this does not ask about text focus, so the timeline still follows
    // the wheel while a text field is being edited.
    if (!state || ShortcutGate::settingsOpen || modalUp())
        return false;
    QWidget* windowWidget = widgetOf(window);
    if (windowWidget == nullptr || windowWidget != QApplication::activeWindow())
        return false;
    QWidget* content = contentView(windowWidget);
    if (content == nullptr)
        return false;

    scrollwheel::Input input;
    input.delta = scrollwheel::preciseDelta(event);
    input.command = event.modifiers().testFlag(Qt::ControlModifier);
    input.shift = event.modifiers().testFlag(Qt::ShiftModifier);
    // The event position counts from the top of the window, but the height below is the content's.
    // Under a menu bar 30 pixels high, a y of 100 becomes 70, which puts both values on one scale.
    input.yFromTop = content->mapFrom(windowWidget, event.position()).y();
    input.contentHeight = content->height();
    const scrollwheel::Outcome outcome =
        scrollwheel::decide(input, {state->timelinePaneH(), state->timelineZoom(), state->visibleDuration()});
    switch (outcome.kind) {
    case scrollwheel::Outcome::Kind::zoom: state->zoomTimeline(outcome.value); return true;
    case scrollwheel::Outcome::Kind::pan: state->scrollTimeline(outcome.value); return true;
    case scrollwheel::Outcome::Kind::pass: return false;
    }
    // Reached only if the kind holds none of the listed values; the event then passes.
    return false;
}
