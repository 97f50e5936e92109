#pragma once

#include "engine/MovieWriter.h"
#include "engine/TrackChoice.h"
#include "engine/TrimSession.h"
#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaOutput.h"

#include <string>

namespace enginetest {

// Why our own movie writer would not take a trim of [start, end) of `source`
// into a file with `extension`; empty when it would.
inline std::string movieWriterRefusal(const std::string& source, const std::string& extension, double start, double end)
{
    media::OpenResult opened = media::openInput(source);
    if (!opened || !media::prepareStreams(opened.context.get()))
        return "cannot open";
    PacketCopyRequest request;
    request.input = opened.context.get();
    request.format = media::movieMuxerFor(extension);
    request.start = start;
    request.end = end;
    chooseTracks(request);
    const TrimSession session;
    return chooseMovieWriter(request, session).refusal;
}

} // namespace enginetest
