#pragma once

#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MediaTime.h"

#include <gtest/gtest.h>
#include <string>

namespace enginetest {

// Movie seconds of the first shown frame (a transport stream's audio may
// start before its video); 0 for a movie that does not open.
inline double firstFrameTime(const std::string& path)
{
    media::OpenResult opened = media::openInput(path);
    EXPECT_TRUE(opened) << path;
    if (!opened || !media::prepareStreams(opened.context.get()))
        return 0;
    const AVStream* video = media::firstVideoStream(opened.context.get());
    return video != nullptr ? media::toSeconds(video->start_time, opened.context.get(), video) : 0;
}

} // namespace enginetest
