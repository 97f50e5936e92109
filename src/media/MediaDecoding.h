#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// Small owners and helpers shared by the readers that decode (still frames,
// audio samples). Nothing here opens files: that is media::openInput's job.
namespace media {

struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// MPEG-TS and MPEG-PS carry no header: their streams (or their parameters)
// are known only after reading a little. MP4/QuickTime need nothing more,
// unless a track's header leaves out its picture size or sample rate.
// Opening a large MP4 thus stays cheap.
// False when the stream information cannot be read.
bool prepareStreams(AVFormatContext* context);

// An opened decoder for the stream. Thumbnails and waveforms decode a few
// frames per request, where frame threading only adds latency, so the default
// is one thread. Null when there is no decoder for the codec.
CodecContextPtr openDecoder(const AVStream* stream, int threadCount = 1);

// The stream timestamp that stands for media time 0. MPEG system streams
// start their clock at the format's start time (often 1.4 s); the mov family
// maps its edit list so that 0 is the start of the movie.
int64_t originTimestamp(const AVFormatContext* context, const AVStream* stream);

// Lets only the given stream's packets through the demuxer; for MP4 the
// others are then not even read from disk.
void discardAllBut(AVFormatContext* context, const AVStream* keep);

} // namespace media
