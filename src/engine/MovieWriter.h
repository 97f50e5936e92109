#pragma once

#include "engine/MovieLayout.h"
#include "engine/PacketCopy.h"
#include "engine/SamplePlan.h"
#include "engine/SourceTracks.h"

#include <memory>
#include <string>
#include <vector>

// Our own writer for trims of an MP4/MOV source into an MP4/MOV file: it
// builds the new movie header from the source's sample index and moves the
// samples' bytes inside the kernel (FileRangeCopy.h), never through this
// process. It writes the same samples with the same times, the same edit
// lists and the same track order as the packet copy (PacketCopy.h); it takes
// only what it fully understands, and chooseMovieWriter() leaves everything
// else to the packet copy. Data tracks it carries with their own sample
// description into either container, where the muxer can write few; the
// timecode track with the source's description and one sample of its own.

// Everything a write needs, found before the output is touched.
struct MovieWriterJob {
    SamplePlan plan;
    SourceMovie source;
    std::vector<WrittenTrack> tracks; // point into plan, source and timecode
    // The timecode track's one sample, written anew with the timecode at the
    // range's start (in the layout's tail); no samples when there is none.
    PlannedTrack timecode;
    MovieLayout layout;
    std::vector<std::string> leftOut; // as PacketCopyResult::leftOut
};

struct MovieWriterChoice {
    std::unique_ptr<MovieWriterJob> job; // null: the packet copy writes this file
    std::string refusal;                 // why not, in English (for logs and tests)
};

// The one place that decides which writer takes a trim. Reads the source's
// header and walks its index (no sample data); throws TarnellError as
// copyPackets does for a range it cannot copy at all, or when cancelled.
MovieWriterChoice chooseMovieWriter(const PacketCopyRequest& request, const TrimSession& session);

// Writes the job into request.outputDescriptor (an empty file). Throws
// TarnellError: exportFailed with the errno underneath (full disk, a source
// that shrank), cancelled.
void writeMovie(const MovieWriterJob& job, const PacketCopyRequest& request, const TrimSession& session);

// On by default; off sends every trim through the packet copy (benchmarks
// and tests compare the two).
void setMovieWriterEnabled(bool enabled);
bool movieWriterEnabled();
