#pragma once

#include <QColor>

// The hover and press states of the timeline's icon buttons, kept apart from
// the widget so that the mouse rules can be checked as tables. A disabled
// button ignores the press, drag and release and never takes on hover, but
// leaving it still clears both states.
class ZoomButtonState {
public:
    bool enabled = true;
    bool isPressed = false;
    bool isHovering = false;

    // Each answers whether the look changed.
    bool press();
    bool dragTo(bool inside);
    // Answers whether the action runs: only a release inside an enabled button.
    bool release(bool inside);
    bool enter();
    bool exit();
};

// The colours of one look of the button.
struct ZoomButtonColours {
    QColor tint;
    QColor background;
    QColor border;
};

// A primary button takes the gold rows whatever `enabled` says; pressed wins
// over hovering. Colours are read from the current theme at each call.
ZoomButtonColours zoomButtonColours(bool primary, const ZoomButtonState& state);
