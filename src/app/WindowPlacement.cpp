/*
 * Works out where a window belongs and puts it there. The calculations take plain rectangles,
 * while the other functions read those from Qt's screens and widgets or apply a result to a
 * window. Three sizes are kept apart: the frame with decorations, the client area inside it, and
 * the content below the menu bar. fittedFrame() answers in frame terms, which is what setFrame()
 * expects.
 */
#include "app/WindowPlacement.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace windowplacement {

double visibleShare(const QRectF& frame, const QList<QRectF>& availableScreens)
{
    double visible = 0;
    // Screens are summed one by one, so where two overlap the shared part counts twice and the
    // share can exceed 1.
    for (const QRectF& screen : availableScreens) {
        const QRectF overlap = frame.intersected(screen);
        if (!overlap.isEmpty())
            visible += overlap.width() * overlap.height();
    }
    const double area = frame.width() * frame.height();
    return area >= 1 ? visible / area : visible;
}

std::optional<QRectF> fittedFrame(const QRectF& frame, const QList<QRectF>& availableScreens,
                                  const std::optional<QRectF>& mainScreen)
{
    if (visibleShare(frame, availableScreens) >= kMinimumVisibleShare || !mainScreen)
        return std::nullopt;
    // On a main area of 1920 × 1040 at the origin, a lost frame of 2500 × 800 becomes 1880 × 800
    // with its corner at (20, 120).
    const double width = std::min(mainScreen->width() - 2 * kScreenMargin, frame.width());
    const double height = std::min(mainScreen->height() - 2 * kScreenMargin, frame.height());
    const QPointF centre = mainScreen->center();
    return QRectF(centre.x() - width * 0.5, centre.y() - height * 0.5, width, height);
}

QList<QRectF> availableScreenAreas()
{
    QList<QRectF> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(QRectF(screen->availableGeometry()));
    return areas;
}

std::optional<QRectF> mainScreenArea()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return QRectF(screen->availableGeometry());
    return std::nullopt;
}

void setFrame(QWidget* window, const QRectF& frame)
{
    // Qt places and sizes the client area; the decorations add around it.
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    // With a 4 pixel border and a 30 pixel title bar, left is 4, top 34, extraWidth 8 and
    // extraHeight 38; a target of 1008 × 738 at (0, 0) then gives a client area of 1000 × 700 at
    // (4, 34).
    const int left = inner.left() - outer.left();
    const int top = inner.top() - outer.top();
    const int extraWidth = outer.width() - inner.width();
    const int extraHeight = outer.height() - inner.height();
    const QRect target = frame.toRect();
    window->setGeometry(target.x() + left, target.y() + top, std::max(1, target.width() - extraWidth),
                        std::max(1, target.height() - extraHeight));
}

QSize contentSize(const QWidget* window)
{
    if (const auto* main = qobject_cast<const QMainWindow*>(window); main && main->centralWidget())
        return main->centralWidget()->size();
    return window->size();
}

void setContentSize(QWidget* window, const QSize& size)
{
    // What the window has beyond its content, such as a menu bar, is measured from the current
    // layout; it is zero for a window without a central widget.
    const QSize chrome = window->size() - contentSize(window);
    window->resize(size + chrome);
}

QPointF centredOver(const QSizeF& frame, const QRectF& anchor, const std::optional<QRectF>& screenArea)
{
    QPointF topLeft(anchor.center().x() - frame.width() * 0.5, anchor.center().y() - frame.height() * 0.5);
    if (screenArea) {
        // The maximum is applied last so that the left edge wins. In an area from 0 to 1000, a
        // frame 300 wide wanting x = 800 lands at 700; one 1200 wide gets min(x, -200), then 0.
        topLeft.setX(std::max(screenArea->left(), std::min(topLeft.x(), screenArea->right() - frame.width())));
        topLeft.setY(std::max(screenArea->top(), std::min(topLeft.y(), screenArea->bottom() - frame.height())));
    }
    return topLeft;
}

void centreWindowOver(QWidget* window, const QWidget* anchor)
{
    // Qt still reports a minimised window as visible, so that state is tested separately.
    if (anchor == nullptr || !anchor->isVisible() || anchor->isMinimized()) {
        centreWindowOnScreen(window);
        return;
    }
    const QRectF anchorFrame(anchor->frameGeometry());
    std::optional<QRectF> area;
    if (const QScreen* screen = anchor->screen())
        area = QRectF(screen->availableGeometry());
    // Before its first showing a window knows no decorations: its frame is
    // its client area, and the desktop adds the title bar around it.
    const QPointF topLeft = centredOver(QSizeF(window->frameGeometry().size()), anchorFrame, area);
    window->move(int(std::lround(topLeft.x())), int(std::lround(topLeft.y())));
}

} // namespace windowplacement

