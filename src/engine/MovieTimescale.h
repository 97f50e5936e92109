#pragma once

#include <cstdint>
#include <vector>

// The time scale of a written movie's own header: the movie and track
// durations and the edit lists' segments. A track that starts after another
// begins with an empty edit as long as the gap. Counted in milliseconds, as
// muxers do by default, a gap of 66.7 ms (a picture two frames behind its
// sound at 30 fps) becomes 66 ms: the track starts early and, cut at its
// end, shows a frame more. A scale that every track's own scale divides
// holds every such gap exactly, whichever track starts later.
//
// `trackTimescales`: the time scale of each written track (zeros are
// ignored). Their least common multiple where it fits the muxer's option
// (at most INT32_MAX), else the first track's (the video's, whose start is
// the one that most often lags); 1000 without tracks.
uint32_t movieTimescale(const std::vector<uint32_t>& trackTimescales);
