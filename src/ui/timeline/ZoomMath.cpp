/*
 * Converts between zoom, slider position and pixels on a logarithmic scale, so that equal knob
 * travel multiplies the zoom by equal factors.
 */
#include "ui/timeline/ZoomMath.h"

#include <algorithm>
#include <cmath>

namespace zoommath {

double sliderLog(double maxZoom)
{
    return maxZoom > 1.01 ? std::log(maxZoom) : kSmallestLog;
}

double positionForZoom(double zoom, double maxZoom)
{
    const double scale = sliderLog(maxZoom);
    if (!(scale > 0))
        return 0;
    // With a maximum of 100, zoom 10 gives ln 10 / ln 100 = 0.5.
    const double position = std::log(std::max(zoom, 1.0)) / scale;
    // Tested before the clamp, which would let a NaN through.
    if (std::isnan(position))
        return 0;
    return std::clamp(position, 0.0, 1.0);
}

double zoomForPosition(double position, double maxZoom)
{
    const double p = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    return std::exp(p * sliderLog(maxZoom));
}

bool canZoomOut(double zoom)
{
    return zoom > 1.01;
}

bool canZoomIn(double zoom, double maxZoom)
{
    return maxZoom - 0.01 > zoom;
}

double knobCentre(double value, double width, double knobDiameter)
{
    const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    // Value 0.5, width 130 and knob 11 give 5.5 + 0.5 × 119 = 65.
    return knobDiameter / 2 + v * std::max(width - knobDiameter, 1.0);
}

double positionAtPointer(double x, double trackWidth, double knobDiameter)
{
    const double p = (x - knobDiameter / 2) / std::max(trackWidth - knobDiameter, 1.0);
    return std::isnan(p) ? 0.0 : std::clamp(p, 0.0, 1.0);
}

} // namespace zoommath
