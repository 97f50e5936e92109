/*
 * Writes a tiny MOV to a device that is always full and checks that the loss is reported somewhere
 * between the header and the close. The failure of the header or a packet is kept in one variable
 * and the close result in another, because buffering decides which of them sees it.
 */
#include "media/MediaOutput.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
}

namespace {

// Writes go out in large blocks through our own output: a disk that fills up
// must fail the export, whether the muxer's call or the close meets it.
TEST(MediaOutput, AFullDiskFailsTheWritingOrTheClose)
{
    const AVOutputFormat* format = media::movieMuxerFor("mov");
    // On Linux /dev/full opens normally and fails each write with ENOSPC, so opening the output
    // still succeeds.
    const int descriptor = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    media::OutputResult opened = media::openOutput(descriptor, format, nullptr);
    ASSERT_TRUE(opened) << opened.message;
    AVFormatContext* output = opened.context.get();
    AVStream* stream = avformat_new_stream(output, nullptr);
    ASSERT_NE(stream, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_MJPEG;
    stream->codecpar->width = 64;
    stream->codecpar->height = 64;
    stream->time_base = AVRational{1, 25};
    // avformat_write_header may return a positive value on success; clamping to zero keeps only
    // real errors and lets the loop start.
    int failed = std::min(0, avformat_write_header(output, nullptr));
    std::vector<uint8_t> picture(3 * 1024 * 1024, 0x5a);
    for (int frame = 0; frame < 2 && failed == 0; ++frame) {
        AVPacket* packet = av_packet_alloc();
        ASSERT_EQ(av_new_packet(packet, static_cast<int>(picture.size())), 0);
        std::copy(picture.begin(), picture.end(), packet->data);
        packet->pts = packet->dts = frame;
        packet->duration = 1;
        packet->flags |= AV_PKT_FLAG_KEY;
        packet->stream_index = stream->index;
        failed = std::min(0, av_write_frame(output, packet));
        av_packet_free(&packet);
    }
    const int closed = media::closeOutput(output);
    EXPECT_TRUE(failed < 0 || closed < 0);
    EXPECT_EQ(output->pb, nullptr);
    ::close(descriptor);
}

} // namespace
