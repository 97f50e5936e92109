#pragma once

#include "app/SelfTests.h"

// The self-tests of keyboard navigation: cut jumps and panning, the J, K, L
// and space shuttle keys, keyframe steps and frame steps. Each is started
// once on the main thread, prints what it finds and ends the application.
namespace selftests {

// QUENBY_KEYTEST=1: next and previous cut from 0, then a pan to both ends at
// zoom 4; one KEYTEST line with PASS or FAIL. Its two table entries fall due
// together: the first runs the test, the second finds it taken.
void keyTest(const Harness& harness);
// TARNELL_KEYTEST=1: In 2 s, Out 9 s, then typed L, L, K, J and space through
// the key monitor, with the playing state after each.
void shuttleKeyTest(const Harness& harness);
// TARNELL_KFTEST=1: two keyframe steps forward and one back from 0.4 s, then
// an export of every source and its status 4 s later.
void keyframeStepTest(const Harness& harness);
// TARNELL_STEPTEST=1: three frame steps from a frame before the Out, one
// step back from half a frame; two STEPTEST lines on standard error.
void frameStepTest(const Harness& harness);

// The cut-jump and pan test without its once-per-launch guard.
void cutJumpAndPanTest(const Harness& harness);

} // namespace selftests
