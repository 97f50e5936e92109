/*
 * Centres a window by its frame size, since QWidget::move places the frame's corner, and leaves a
 * window without a screen alone.
 */
#include "model/WindowCentring.h"

#include <QScreen>
#include <QWidget>

void centreWindowOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (screen == nullptr)
        return;
    const QRect available = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size();
    window->move(available.x() + (available.width() - frame.width()) / 2,
                 available.y() + (available.height() - frame.height()) / 2);
}
