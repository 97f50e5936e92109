#pragma once

#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MediaTime.h"

#include <algorithm>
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
    AVFormatContext* context = opened.context.get();
    const AVStream* video = media::firstVideoStream(context);
    if (video == nullptr)
        return 0;
    int64_t start = video->start_time;
    if (start == AV_NOPTS_VALUE) {
        // A fragmented movie's header holds no sample: the earliest of its first pictures.
        media::PacketPtr packet(av_packet_alloc());
        for (int pictures = 0; pictures < 16 && av_read_frame(context, packet.get()) >= 0; av_packet_unref(packet.get())) {
            if (packet->stream_index == video->index && packet->pts != AV_NOPTS_VALUE) {
                start = start == AV_NOPTS_VALUE ? packet->pts : std::min(start, packet->pts);
                ++pictures;
            }
        }
    }
    return start != AV_NOPTS_VALUE ? media::toSeconds(start, context, video) : 0;
}

} // namespace enginetest
