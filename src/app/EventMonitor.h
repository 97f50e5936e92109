#pragma once

#include <QObject>
#include <QPointer>

class AppDelegate;

// The application-wide event filter that stands for the key-down, key-up and
// scroll-wheel monitors. It sees each event before any window, view or menu
// shortcut does:
//
// - a shortcut-override event is accepted for every key that the key-down
//   handler will consume, so that no menu shortcut takes that key first,
//   and, while the settings window is shown, for the menu shortcuts that
//   need no Ctrl, which then reach the focused control as plain keys;
// - a key press or wheel event is handled once, when it reaches its window
//   (Qt then hands the same event on to the focused widget and its parents,
//   which this filter lets through untouched);
// - a text field of the main window that gets the focus back only because a
//   dialog or menu closed gives it up again, so the single-key shortcuts act
//   after every dialog and menu; a field counts as edited only once the user
//   clicked or tabbed into it;
// - a press elsewhere in the main window (a row, the timeline, the preview,
//   a panel) and Esc in the field end the editing: the field keeps its text
//   and the single-key shortcuts act again;
// - with the development variable set, left clicks go to the stall log.
class EventMonitor : public QObject {
    Q_OBJECT

public:
    EventMonitor(AppDelegate& delegate, bool logClicks, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<AppDelegate> delegate_;
    bool logClicks_;
};
