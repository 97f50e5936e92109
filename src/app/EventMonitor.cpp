#include "app/EventMonitor.h"

#include "app/AppDelegate.h"
#include "diagnostics/StallWatch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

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
        if (!delegate_->willConsumeKeyDown(*key))
            return false;
        key->accept();
        return true;
    }
    case QEvent::KeyPress:
        return watched->isWindowType() && delegate_->handleKeyDown(*static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease:
        if (watched->isWindowType())
            delegate_->handleKeyUp(*static_cast<QKeyEvent*>(event));
        return false;
    case QEvent::Wheel:
        return watched->isWindowType()
               && delegate_->handleScrollWheel(*static_cast<QWheelEvent*>(event), static_cast<QWindow*>(watched));
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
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
