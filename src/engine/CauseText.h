#pragma once

#include <string>

// The program's own words for a system or FFmpeg error, for the texts the
// user reads: never the C library's English ("No such file or directory").
// `error` is an errno value or a negative AVERROR (whose system errors are
// negated errno values). Unknown codes keep their number, so that a report
// still names them.
std::string causeText(int error);
