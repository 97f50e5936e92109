#include "ui/mainwindow/SidebarResizer.h"

#include "ui/controls/WindowEdge.h"

#include <QMouseEvent>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

namespace {

// One drag at a time in the whole program: the press's width and the
// pointer's x in window coordinates. Cleared at every release.
struct DragAnchor {
    std::optional<double> width;
    std::optional<double> x;
};
DragAnchor resizeDragAnchor;

bool devLines()
{
    return qEnvironmentVariable("QUENBY_DEV") == QLatin1String("1");
}

// Shortest text that reads back as the same double, always with a fraction.
std::string decimal(double value)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::string out(text, end);
    if (out.find_first_of(".eEn") == std::string::npos)
        out += ".0";
    return out;
}

double windowX(const QWidget* view, const QMouseEvent* event)
{
    return view->mapTo(view->window(), event->position()).x();
}

} // namespace

SidebarResizer::SidebarResizer(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::SizeHorCursor);
    setMouseTracking(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_Hover);
}

double SidebarResizer::draggedWidth(double anchorWidth, double dx, bool inverted, double minW, double maxW)
{
    const double delta = inverted ? -dx : dx;
    return std::max(std::min(anchorWidth + delta, maxW), minW);
}

void SidebarResizer::report(bool hovering)
{
    if (onHover)
        onHover(hovering);
}

void SidebarResizer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || passesToWindowEdge(event, this)) {
        event->ignore();
        return;
    }
    const double x = windowX(this, event);
    resizeDragAnchor = {panelWidth, x};
    startWidth_ = panelWidth;
    report(true);
    if (devLines())
        std::fprintf(stderr, "RESIZER down x=%s w=%s\n", decimal(x).c_str(), decimal(panelWidth).c_str());
    event->accept();
}

void SidebarResizer::mouseMoveEvent(QMouseEvent* event)
{
    if (!resizeDragAnchor.width || !resizeDragAnchor.x) {
        event->ignore();
        return;
    }
    const double dx = windowX(this, event) - *resizeDragAnchor.x;
    const double w = draggedWidth(*resizeDragAnchor.width, dx, inverted, minW, maxW);
    startWidth_ = w;
    if (onChange)
        onChange(w);
    event->accept();
}

void SidebarResizer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    resizeDragAnchor = {};
    if (devLines())
        std::fprintf(stderr, "RESIZER up width=%s\n", decimal(startWidth_).c_str());
    if (onEnd)
        onEnd(startWidth_);
    // The hover stays off until the pointer leaves and comes back.
    report(false);
    event->accept();
}

void SidebarResizer::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Hover is reported only in the active window.
    if (isActiveWindow())
        report(true);
}

void SidebarResizer::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Whatever the window's state: a window that lost the focus during a
    // hover would otherwise keep its edge lit.
    report(false);
}
