#pragma once

#include "app/SelfTests.h"

#include <QProcessEnvironment>

// How long the main window takes to lay out and draw after typical timeline
// changes. Each drives the model, brings the window up to date at once and
// writes the wall-clock time of that step on standard error. The lines are
// trends to read, never a verdict.
namespace selftests {

void hoverCost(const Harness& harness);  // TARNELL_HOVERCOST
void zoomCost(const Harness& harness);   // TARNELL_ZOOMCOST
void maxZoomCost(const Harness& harness); // TARNELL_MAXZOOM (keeps running)
void switchCost(const Harness& harness); // TARNELL_SWITCHTEST

// SWITCH_ROUNDS as a number of passes: at least 1, 8 when unset or no integer.
int64_t switchRounds(const QProcessEnvironment& environment);

} // namespace selftests
