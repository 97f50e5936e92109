#pragma once

#include <QWidget>

#include <functional>

// The invisible handle on a resizable panel edge: a resize cursor, hover
// reports, and a horizontal drag turned into a new panel width within
// fixed limits. Each step is computed from where the press began, so the
// edge follows the pointer one to one, stops at a limit and comes back as
// soon as the pointer returns into range.
//
// The window places it 16 points wide across the panel's edge and copies the
// model's width into `panelWidth` whenever the model changes it.
class SidebarResizer : public QWidget {
    Q_OBJECT

public:
    static constexpr int stripWidth = 16;

    explicit SidebarResizer(QWidget* parent = nullptr);

    // The panel's current width (copied from the model).
    double panelWidth = 288;
    // For a panel on the right: dragging to the left widens it.
    bool inverted = false;
    double minW = 196;
    double maxW = 520;
    // Every new width during a drag.
    std::function<void(double)> onChange;
    // Once when the press ends, with the last width (the width at the press
    // when nothing was dragged).
    std::function<void(double)> onEnd;
    // The pointer came over the handle (true) or left it (false).
    std::function<void(bool)> onHover;

    double startWidth() const { return startWidth_; }

    // The width a drag of `dx` points from a press at `anchorWidth` gives:
    // clamped to the maximum first, then to the minimum (which wins if the
    // two cross).
    static double draggedWidth(double anchorWidth, double dx, bool inverted, double minW, double maxW);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void report(bool hovering);

    double startWidth_ = 288;
};
