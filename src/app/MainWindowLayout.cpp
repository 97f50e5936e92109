#include "app/MainWindowLayout.h"

#include "app/HookOutput.h"
#include "app/WindowPlacement.h"
#include "store/PrefsStore.h"

#include <QApplication>
#include <QMainWindow>
#include <QWidget>
#include <QWindow>

namespace {

// A window with a title bar: a normal window or a dialog with decorations,
// not a popup, tool window, tooltip or a frameless one.
bool hasTitleBar(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// The first visible titled window. Qt keeps no stacking order we could trust
// across platforms, so the main window goes before any other candidate.
QWidget* firstTitledWindow()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    QWidget* first = nullptr;
    for (QWindow* handle : QGuiApplication::topLevelWindows()) {
        if (!handle->isVisible())
            continue;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() != handle || !widget->isVisible() || !hasTitleBar(widget))
                continue;
            if (qobject_cast<QMainWindow*>(widget) != nullptr)
                return widget;
            if (first == nullptr)
                first = widget;
        }
    }
    return first;
}

} // namespace

void resetMainWindowLayout()
{
    QWidget* window = firstTitledWindow();
    if (window == nullptr)
        return;
    if (qgetenv("QUENBY_DEV") == "1") {
        const QSize frame = window->frameGeometry().size();
        devhooks::writeErrLine(QStringLiteral("RESIZEWIN title=") + window->windowTitle()
                               + QStringLiteral(" frame=") + QString::number(frame.width()) + u'x'
                               + QString::number(frame.height()));
    }
    // A maximised window would keep its size on this desktop, as a full
    // screen one would.
    const Qt::WindowStates fixedStates = Qt::WindowFullScreen | Qt::WindowMaximized;
    if (window->windowState() & fixedStates)
        window->setWindowState(window->windowState() & ~fixedStates);
    windowplacement::setContentSize(window, PrefsStore::defaultWindowSize);
    windowplacement::centreWindowOnScreen(window);
}
