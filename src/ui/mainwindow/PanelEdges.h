#pragma once

#include <QWidget>

// The divider lines on the two resizable edges of the middle row, drawn
// over the columns and taking no input: a one-point line in the line colour,
// gold with a small grip while its edge is hovered or dragged.
class PanelEdges : public QWidget {
    Q_OBJECT

public:
    explicit PanelEdges(QWidget* parent = nullptr);

    // x of the sidebar's last point column and of the inspector's first.
    void setEdges(int sidebarLineX, int inspectorLineX);
    void setHovering(bool sidebar, bool inspector);

    bool sidebarHovered() const { return sidebarHovered_; }
    bool inspectorHovered() const { return inspectorHovered_; }

    static constexpr double gripWidth = 3;
    static constexpr double gripHeight = 26;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int sidebarLineX_ = 0;
    int inspectorLineX_ = 0;
    bool sidebarHovered_ = false;
    bool inspectorHovered_ = false;
};
