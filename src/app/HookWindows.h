#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QWidget;

// The windows the self-test hooks look at and how they describe them. Qt
// keeps no trustworthy stacking order of top-level windows, so wherever a
// hook takes "the first" window, the main window goes before any other.
namespace hookwindows {

// Every top-level window of the application, shown or not, that a user could
// call a window: normal windows and dialogs, never menus, tool tips or other
// pop-ups. The main window first, the others by title.
QList<QWidget*> applicationWindows();

// The first visible window (titled or not).
QWidget* firstVisibleWindow();
// The first visible window with a title bar.
QWidget* firstVisibleTitledWindow();
// The window that has the keyboard focus, if it is one of ours and visible.
QWidget* keyWindow();

// The content size written as the hooks write it: whole points, "1400x900";
// "0x0" without a window.
QString contentSizeText(const QWidget* window);

// Screen coordinates with the origin at the bottom-left corner of the primary
// screen, y growing upwards, as the hooks' geometry variables and dumps use
// them; Qt's own have the origin at the top-left.
QRectF frameBottomLeft(const QWidget* window);
// Moves the window so that its frame's bottom-left corner lies at the point.
void moveFrameBottomLeft(QWidget* window, double x, double y);

} // namespace hookwindows
