#pragma once

#include "app/SelfTests.h"

// The timeline pointer tests: mouse events made in code go through the main
// window's own event handling to the timeline, then the tests read the model
// back. Each ends the application once it has printed its lines; with no
// visible window or no current source it prints nothing and the application
// keeps running. The two fixtures only change the first source.
namespace selftests {

// Clicks on the ruler and edge drags on the film strip at three zooms. The
// click lines give how far each click left the playhead from the time under
// the pointer; the drag lines where the edge landed against where the
// pointer let go. Both are measurements against one frame, not verdicts.
void mouseTest(const Harness& harness);          // TARNELL_MOUSETEST
void rightClickTimelineTest(const Harness& harness); // TARNELL_RCTIMELINE
void hoverTest(const Harness& harness);          // TARNELL_HOVERTEST
void seamDragTest(const Harness& harness);       // TARNELL_SEGTEST
void manySegmentsFixture(const Harness& harness); // TARNELL_MANYSEG
void gapFixture(const Harness& harness);         // TARNELL_GAP

} // namespace selftests
