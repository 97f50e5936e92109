#pragma once

#include <string>

// The program's own words for a system or FFmpeg error, for the texts the
// user reads: never the C library's English ("No such file or directory")
// for the errors an export meets, never a bare number. `error` is an errno
// value or a negative AVERROR (whose system errors are negated errno values).
// A rare code outside the table is told in FFmpeg's words.
std::string causeText(int error);
