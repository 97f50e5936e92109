#pragma once

#include <QPointF>

class QWheelEvent;

// Scrolling over the timeline band at the bottom of the main window zooms
// (with Ctrl) or pans the timeline; anywhere else the wheel is left alone.
namespace scrollwheel {

// One notch of a mouse wheel, in the units of the deltas below.
inline constexpr double kNotch = 8;

// The event's delta, positive up and left: the pixel delta when the device
// gives one, else the angle delta scaled so that one notch is kNotch.
QPointF preciseDelta(const QWheelEvent& event);

struct Outcome {
    enum class Kind { pass, zoom, pan };
    Kind kind = Kind::pass;
    // The new zoom, or the pan in seconds (positive towards the clip's end).
    double value = 0;
};

struct Input {
    QPointF delta;
    bool command = false;
    bool shift = false;
    // Where the pointer is, measured down from the top of the content, and
    // the content's height.
    double yFromTop = 0;
    double contentHeight = 0;
};

struct Viewport {
    double timelinePaneH = 0;
    double timelineZoom = 1;
    double visibleDuration = 1;
};

Outcome decide(const Input& input, const Viewport& viewport);

} // namespace scrollwheel
