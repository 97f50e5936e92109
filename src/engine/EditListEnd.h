#pragma once

#include "engine/MovieHeader.h"

#include <cstdint>

// Where the presentation of a written movie ends. A cut's last frames may
// need frames shown after its end as references (B-frames): they are stored,
// and the muxer lets the edit lists run on to show them. Ending every edit
// list at the cut's end hides them again, so that the movie shows exactly the
// frames of its range.

// A span of time as a count of ticks of `perSecond` ticks a second.
struct TickSpan {
    int64_t ticks = 0;
    int64_t perSecond = 1;
};

// Shortens the presentation of every track that has an edit list so that it
// ends no later than `length` after the movie's start: the last edit that
// shows media is cut (rounded down to the movie's timescale, so that a frame
// that starts exactly at the end stays hidden), then the track header's
// duration and the movie header's (its longest track) follow. Nothing grows
// and nothing but those duration fields is written. Returns false when the
// boxes cannot be read or a write fails; true also when nothing needed to
// change.
bool limitPresentation(const ByteSource& source, ByteTarget& target, TickSpan length);
// The same, with the picture (every video track) ending after `pictureLength`
// where that is sooner: the source's edit list may end its picture before
// its sound, and the frames it hides there may still be stored as references.
bool limitPresentation(const ByteSource& source, ByteTarget& target, TickSpan length, TickSpan pictureLength);
