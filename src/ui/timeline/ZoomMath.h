#pragma once

// The arithmetic of the zoom cluster and of its thin slider, free of widgets
// so that it can be checked as tables. Positions are 0...1 along the slider.
namespace zoommath {

// ln 1.01: the scale used when the clip is so short that its maximum zoom
// is no more than 1.01, so that the slider still spans a usable range.
inline constexpr double kSmallestLog = 0.009950330853168092;

// The natural logarithm of the slider's right end.
double sliderLog(double maxZoom);

// The slider position of a zoom: ln(max(zoom, 1)) / sliderLog(maxZoom),
// clamped to 0...1; 0 when the quotient is not a number.
double positionForZoom(double zoom, double maxZoom);

// The inverse: exp(clamp(position, 0, 1) × sliderLog(maxZoom)).
double zoomForPosition(double position, double maxZoom);

// Zoom-out is possible above 1.01; zoom-in while the maximum lies more than
// 0.01 above the zoom.
bool canZoomOut(double zoom);
bool canZoomIn(double zoom, double maxZoom);

// The knob centre of a slider `width` wide with a knob of `knobDiameter`.
double knobCentre(double value, double width, double knobDiameter);

// The position under a pointer at `x`: the inverse of knobCentre, clamped.
double positionAtPointer(double x, double trackWidth, double knobDiameter);

} // namespace zoommath
