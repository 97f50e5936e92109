#pragma once

#include "app/SelfTests.h"

// Clicks on the timeline header, its zoom cluster and the sidebar, made in
// code and sent through the main window as a person's would; each reports
// what the clicks reached and what the model did, then ends the application.
// With no visible window a test prints nothing and the application keeps
// running.
namespace selftests {

void zoomClickSweep(const Harness& harness);   // TARNELL_ZOOMCLICK (standard output)
void zoomClicksTest(const Harness& harness);   // TARNELL_ZOOMCLICKS
void sliderDragTest(const Harness& harness);   // TARNELL_SLIDERDRAG
void repeatClickTest(const Harness& harness);  // TARNELL_REPEATCLICK
void sidebarClickTest(const Harness& harness); // TARNELL_SIDEBARCLICK

// A rectangle as the click tests write it: "(x, y, width, height)".
QString rectText(const QRectF& rect);

// The widget of `window` under the window point and that widget's frame in
// its parent; none when the point hits nothing but the window itself.
QString hitReport(QWidget* window, QPointF point);

} // namespace selftests
