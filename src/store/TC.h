#pragma once

#include "engine/FrameGrid.h"
#include "engine/FrameRate.h"

#include <QString>
#include <cstdint>

// Non-drop-frame timecode on a clip's frame grid.
namespace TC {

// "HH:MM:SS:FF" of a time in seconds from the start of the clip; a negative
// time (or one that is not a number) gives 00:00:00:00.
QString timecode(const FrameRate& rate, double seconds);
// The timecode of a place in a clip (the playhead, an edge, a cut): the frame
// number of the picture there on the clip's own grid, so that a picture that
// starts after the clock's frame does keeps the number the clock gives its
// start. Lengths take the rate alone.
QString timecode(const FrameGrid& grid, double seconds);
// The timecode of a frame number: frames split by the rate's nominal whole
// frames per second; hours are not wrapped and widen past 99.
QString format(int64_t frame, const FrameRate& rate);
// The value limited to lower...upper; an inverted range gives the upper
// bound, and a value that is not a number passes through.
double clamp(double lower, double upper, double value);

} // namespace TC
