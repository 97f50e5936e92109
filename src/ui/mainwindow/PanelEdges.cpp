/*
 * Draws the two column dividers from positions and hover flags that its owner sets; each setter
 * schedules a repaint.
 */
#include "ui/mainwindow/PanelEdges.h"

#include "store/ThemeStore.h"

#include <QPainter>

PanelEdges::PanelEdges(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void PanelEdges::setEdges(int sidebarLineX, int inspectorLineX)
{
    sidebarLineX_ = sidebarLineX;
    inspectorLineX_ = inspectorLineX;
    update();
}

void PanelEdges::setHovering(bool sidebar, bool inspector)
{
    sidebarHovered_ = sidebar;
    inspectorHovered_ = inspector;
    update();
}

void PanelEdges::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor hot = T::gold();
    hot.setAlphaF(0.55f);
    QColor grip = T::gold();
    grip.setAlphaF(0.8f);
    const double gripTop = (height() - gripHeight) / 2;

    // The grip sits against the column's edge, one point outward.
    struct Edge {
        int lineX;
        bool hovered;
        double gripX;
    };
    // With the sidebar's line at x 239 the column ends at 240, and the grip covers 238 to 241.
    // With the inspector's line at 720 the grip covers 719 to 722. Both therefore reach one point
    // over the centre.
    const Edge edges[] = {
        {sidebarLineX_, sidebarHovered_, sidebarLineX_ + 1.0 - gripWidth + 1.0},
        {inspectorLineX_, inspectorHovered_, inspectorLineX_ - 1.0},
    };
    for (const Edge& edge : edges) {
        // The line spans the full height, hovered or not; the grip is centred, at 237 in a row 500
        // high.
        painter.fillRect(QRect(edge.lineX, 0, 1, height()), edge.hovered ? hot : T::line());
        if (edge.hovered) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(grip);
            painter.drawRoundedRect(QRectF(edge.gripX, gripTop, gripWidth, gripHeight), gripWidth / 2, gripWidth / 2);
        }
    }
}
