#include "app/ScrollWheel.h"

#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace scrollwheel {
namespace {

// The band reaches this far above the timeline pane.
constexpr double kBandSlack = 8;
// Deltas this small (a resting trackpad) are not a gesture.
constexpr double kDeadZone = 0.01;
constexpr double kZoomPerNotch = 1.15;
constexpr double kMinimumFactor = 0.62;
constexpr double kMaximumFactor = 1.6;
// A pan of this many delta units moves the whole visible span.
constexpr double kPanDivisor = 400;
// Qt reports one notch as 120 eighths of a degree.
constexpr double kAnglePerNotch = 120;

} // namespace

QPointF preciseDelta(const QWheelEvent& event)
{
    if (!event.pixelDelta().isNull())
        return QPointF(event.pixelDelta());
    return QPointF(event.angleDelta()) * (kNotch / kAnglePerNotch);
}

Outcome decide(const Input& input, const Viewport& viewport)
{
    const double bandTop = input.contentHeight - viewport.timelinePaneH - kBandSlack;
    if (!(input.yFromTop >= bandTop))
        return {};
    const double dx = input.delta.x();
    const double dy = input.delta.y();
    if (input.command) {
        if (std::abs(dy) <= kDeadZone)
            return {};
        const double factor = std::clamp(std::pow(kZoomPerNotch, dy / kNotch), kMinimumFactor, kMaximumFactor);
        return {Outcome::Kind::zoom, viewport.timelineZoom * factor};
    }
    if (std::abs(dx) <= kDeadZone && std::abs(dy) <= kDeadZone)
        return {};
    const double d = std::abs(dy) < std::abs(dx) ? dx : dy;
    const double pan = viewport.visibleDuration * (d / -kPanDivisor) * (input.shift ? 2.0 : 1.0);
    return {Outcome::Kind::pan, pan};
}

} // namespace scrollwheel
