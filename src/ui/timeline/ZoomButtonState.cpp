/*
 * Keeps the hover and press flags of a button as pointer events arrive and picks the button's
 * colours from them. The methods touch nothing but these flags and answer with a bool, leaving
 * repaints and actions to the caller. zoomButtonColours then reads the same flags when the button
 * is drawn.
 */
#include "ui/timeline/ZoomButtonState.h"

#include "store/ThemeStore.h"

namespace {

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

bool ZoomButtonState::press()
{
    if (!enabled)
        return false;
    const bool changed = !isPressed;
    isPressed = true;
    return changed;
}

bool ZoomButtonState::dragTo(bool inside)
{
    if (!enabled || isPressed == inside)
        return false;
    isPressed = inside;
    return true;
}

bool ZoomButtonState::release(bool inside)
{
    if (!enabled)
        return false;
    isPressed = false;
    // This answer says whether to run the action, not whether the look changed, so the caller must
    // repaint whatever comes back.
    return inside;
}

bool ZoomButtonState::enter()
{
    if (!enabled || isHovering)
        return false;
    isHovering = true;
    return true;
}

bool ZoomButtonState::exit()
{
    const bool changed = isHovering || isPressed;
    isHovering = false;
    isPressed = false;
    return changed;
}

ZoomButtonColours zoomButtonColours(bool primary, const ZoomButtonState& state)
{
    if (primary) {
        // Only the press alters a primary button; hovering gives it no look of its own.
        if (state.isPressed)
            return {T::onGoldDeep(), QColor(201, 154, 98), withAlpha(T::goldHi(), 1.0)};
        return {T::onGoldDeep(), QColor(231, 181, 124), withAlpha(T::goldHi(), 0.9)};
    }
    if (!state.enabled)
        return {T::zoomIcon(), QColor::fromRgbF(1, 1, 1, 0.035f), withAlpha(T::gold(), 0.14)};
    if (state.isPressed)
        return {T::zoomPressed(), QColor::fromRgbF(1, 1, 1, 0.16f), withAlpha(T::gold(), 0.55)};
    if (state.isHovering)
        return {T::sliderFill(), QColor::fromRgbF(1, 1, 1, 0.085f), withAlpha(T::gold(), 0.32)};
    return {T::sliderFill(), QColor::fromRgbF(1, 1, 1, 0.05f), withAlpha(T::gold(), 0.22)};
}
