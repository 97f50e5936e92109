#pragma once

#include "app/SelfTests.h"

// The playback self-tests: each drives the model's transport as the player
// bar and the timeline do, waits fixed times on the main queue, prints one
// line per check and ends the application. A test that finds no current
// source, or no segment where it needs one, prints its "no-item" line and
// ends.
namespace selftests {

// QUENBY_FOLLOWTEST=1: the playhead follows an edited In with the preference
// on, stays with it off, and follows a live edge drag.
void followTest(const Harness& harness);
// QUENBY_SCRUBTEST=1: a scrub during playback pauses and lands on 5 s.
void scrubTest(const Harness& harness);
// QUENBY_PLAYTEST=segment: where segment playback starts, from outside the
// segment and from inside it.
void segmentStartTest(const Harness& harness);
// QUENBY_PLAYTEST=all: every segment played for 0.6 s, MOVED or STUCK.
void playAllTest(const Harness& harness);
// QUENBY_PLAYTEST=multi: every segment of every source, selected in turn.
void multiSourceTest(const Harness& harness);
// QUENBY_PLAYTEST=cut: six rounds of split and play from the same In.
void playAfterCutTest(const Harness& harness);
// QUENBY_PLAYTEST=1: plays the segment QUENBY_PLAYTEST_SEG names (0 when
// absent or not a number, the last when beyond it) to its end and a second
// past it. A negative number names no segment.
void segmentReport(const Harness& harness);
// TARNELL_PLAYTEST=1: In 2 s, Out 4 s, play; the playhead at the start, 3.5 s
// later and after the pause.
void rangeStopReport(const Harness& harness);

} // namespace selftests
