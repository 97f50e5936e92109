#pragma once

#include "engine/MovieHeader.h"

#include <filesystem>

// A movie's edit list may show a track's media in pieces: one span, then a
// later one (what QuickTime edits and some phones write), an empty stretch
// between two, or the same span twice. The demuxer then hands out samples
// of several pieces with times that jump, and a copy of a range shows other
// frames than the movie does. Such a movie is refused, at import and at
// export, rather than cut wrong.

// Whether some video or sound track shows its media in more than one piece:
// more than one edit that shows media, or an empty edit that is not the
// first. A leading empty edit (a track that starts late) and a single edit
// are one piece. Boxes that cannot be read say nothing: false.
bool showsMediaInPieces(const ByteSource& source);
bool showsMediaInPieces(const std::filesystem::path& movie);

// Where the latest sound track ends, in seconds, as its track header tells
// it (the length of its edits where it has some); NaN without a sound track
// or when a header does not read.
double soundEnd(const ByteSource& source);

// The user's words for such a movie, in export failures.
inline constexpr const char* kMediaInPieces = "源文件的轨道由多段编辑拼成（编辑列表有多个片段），无法无损剪切";
