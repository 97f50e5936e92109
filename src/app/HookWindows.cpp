/*
 * Finds the application's real windows among Qt's top-level widgets and converts their frames
 * between Qt's top-left coordinates and bottom-left ones. The first-visible lookups walk the
 * sorted list of applicationWindows, so they prefer a main window.
 */
#include "app/HookWindows.h"

#include "app/WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace hookwindows {
namespace {

// Leaves out the other top-level widgets, such as menus, tooltips and tool windows.
bool isWindowKind(const QWidget* widget)
{
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

bool hasTitleBar(const QWidget* window)
{
    return isWindowKind(window) && !window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// The primary screen's full height: the line that bottom-left coordinates
// mirror at. Without a screen the mirror is at 0.
double primaryScreenHeight()
{
    // QRect's bottom() is the last row inside, hence the 1: a 1080-pixel screen at y 0 has
    // bottom() 1079.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().bottom() + 1.0 : 0.0;
}

} // namespace

QList<QWidget*> applicationWindows()
{
    // Widgets exist only under a QApplication; a core or GUI application gets an empty list.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return {};
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (isWindowKind(widget))
            windows.append(widget);
    // Main windows first, then by title in code-unit order, so "Zebra" precedes "apple".
    std::stable_sort(windows.begin(), windows.end(), [](const QWidget* a, const QWidget* b) {
        const bool mainA = qobject_cast<const QMainWindow*>(a) != nullptr;
        const bool mainB = qobject_cast<const QMainWindow*>(b) != nullptr;
        if (mainA != mainB)
            return mainA;
        return a->windowTitle() < b->windowTitle();
    });
    return windows;
}

QWidget* firstVisibleWindow()
{
    for (QWidget* window : applicationWindows())
        if (window->isVisible())
            return window;
    return nullptr;
}

QWidget* firstVisibleTitledWindow()
{
    for (QWidget* window : applicationWindows())
        if (window->isVisible() && hasTitleBar(window))
            return window;
    return nullptr;
}

QWidget* keyWindow()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    // Null while another application is active.
    QWidget* active = QApplication::activeWindow();
    return active != nullptr && active->isVisible() && isWindowKind(active) ? active : nullptr;
}

QString contentSizeText(const QWidget* window)
{
    const QSize size = window != nullptr ? windowplacement::contentSize(window) : QSize(0, 0);
    return QString::number(size.width()) + u'x' + QString::number(size.height());
}

QRectF frameBottomLeft(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    // On a 1080-pixel screen, a frame 600 high at y 100 gets 1080 - 100 - 600 = 380.
    return QRectF(frame.x(), primaryScreenHeight() - frame.y() - frame.height(), frame.width(), frame.height());
}

void moveFrameBottomLeft(QWidget* window, double x, double y)
{
    // The inverse of frameBottomLeft: 380 gives 100 again. move() places the frame's corner, so
    // the frame's height is used, not the content's.
    const double top = primaryScreenHeight() - y - window->frameGeometry().height();
    window->move(qRound(x), qRound(top));
}

} // namespace hookwindows
