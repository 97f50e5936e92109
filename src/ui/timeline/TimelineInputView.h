#pragma once

#include "ui/timeline/TimelineInputLogic.h"

#include <QWidget>

class QMenu;

// The widget that lies over the whole timeline content and takes its mouse:
// presses, drags, double and right clicks and hovering, turned into the
// callbacks of TimelineInput by TimelineInputLogic. It draws nothing.
//
// It lets the mouse through within 6 points of the window's edge (window
// resizing wins there), in skip bands and the bottom inset, and entirely
// while disabled. Hovering is tracked only while its window is active; the
// resize cursor shows over a hovered edge.
class TimelineInputView : public QWidget {
    Q_OBJECT

public:
    explicit TimelineInputView(QWidget* parent = nullptr);
    // Placed at `frame` at once (the self-tests use it off any window).
    explicit TimelineInputView(const QRect& frame,
                               TimelineInputLogic::Diagnostics diagnostics =
                                   TimelineInputLogic::Diagnostics::fromEnvironment(),
                               QWidget* parent = nullptr);

    // Copies the pane's values and callbacks in (width kept at least 1).
    void apply(const TimelineInput& input);

    TimelineInputLogic& logic() { return logic_; }
    const TimelineInputLogic& logic() const { return logic_; }

    // Probes of the self-tests.
    bool inPickBand(double y) const { return logic_.inPickBand(y); }
    bool scrubsAtY(double y) const { return logic_.scrubsAtY(y); }
    double snappedTime(double xPrime) { return logic_.snappedTime(xPrime); }

    // The context menu of the last right click (none before the first); its
    // titles stay as written in every interface language.
    QMenu* lastMenu() const { return menu_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool passesThrough(QMouseEvent* event) const;
    // The logic measures with the widget's bounds, also before a resize
    // event reached a hidden widget.
    void syncBounds();
    void press(QMouseEvent* event, int clickCount);
    void openMenu(QMouseEvent* event);
    void writeLayoutLines();

    TimelineInputLogic logic_;
    QMenu* menu_ = nullptr;
    bool pressed_ = false;
};
