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
    AVFormatContext* context = opened.context.get();
    AVStream* video = media::firstVideoStream(context);
    if (video == nullptr)
        return 0;
    int64_t first = video->start_time;
    // A fragmented movie tells no start before its fragments are read: the
    // earliest of its first pictures (B-frames come after the picture they
    // precede in decode order).
    if (first == AV_NOPTS_VALUE) {
        media::discardAllBut(context, video);
        media::PacketPtr packet(av_packet_alloc());
        for (int read = 0; read < 16 && av_read_frame(context, packet.get()) >= 0; ++read) {
            if (packet->pts != AV_NOPTS_VALUE && (first == AV_NOPTS_VALUE || packet->pts < first))
                first = packet->pts;
            av_packet_unref(packet.get());
        }
    }
    return first != AV_NOPTS_VALUE ? media::toSeconds(first, context, video) : 0;
}

} // namespace enginetest
