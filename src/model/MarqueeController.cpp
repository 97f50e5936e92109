#include "model/MarqueeController.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>

void MarqueeController::install()
{
    if (installed_)
        return;
    // Without an application object there are no events to watch yet.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        installed_ = true;
    }
}

void MarqueeController::setScreenRect(const std::optional<QRectF>& value)
{
    emit screenRectWillChange(value);
    screenRect_ = value;
}

bool MarqueeController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        // An application filter sees each event once per receiver in the
        // chain; only the top-level window's copy counts.
        if (watched->isWindowType())
            handle(event);
        break;
    default:
        break;
    }
    return false;
}

void MarqueeController::handle(QEvent* event)
{
    Q_UNUSED(event);
}
