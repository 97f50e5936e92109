#pragma once

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

// Frees the muxer context and its output context (the descriptor stays open:
// it belongs to the caller).
struct OutputContextCloser {
    void operator()(AVFormatContext* context) const;
};
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextCloser>;

// The muxer for a movie file extension given in lower case: "mp4" and "m4v"
// write MPEG-4, "mov" writes QuickTime. Null for anything else.
const AVOutputFormat* movieMuxerFor(const std::string& extension);

// True when the container can carry the stream's codec as it is and the
// muxer writes it there (ProRes and PCM fit QuickTime but not MPEG-4; Opus
// and FLAC MPEG-4 but not QuickTime).
bool containerCanHold(const AVOutputFormat* format, const AVCodecParameters* parameters);

// True when the muxer writes a data track with this sample entry into the
// container whole. FFmpeg 5.1 writes only GoPro's telemetry ("gpmd"), and
// only into QuickTime: its MPEG-4 muxer refuses the entry and it writes
// others with a handler of dummy values.
bool muxerWritesDataTrack(const AVOutputFormat* format, const AVCodecParameters* parameters);

// Lets the muxer write the streams of `context` that it holds back as
// experimental but writes in the standard form (FLAC in MPEG-4); call it
// after the streams were added, before the header is written.
void admitStandardCodecs(AVFormatContext* context);

// The codec tag a copied stream should carry: the input's tag only where the
// muxer maps it to the same codec (a TS stream type or a foreign fourcc would
// otherwise be written as garbage), else 0 to let the muxer choose. HEVC is
// always tagged hvc1, the form QuickTime players accept.
uint32_t outputCodecTag(const AVOutputFormat* format, const AVCodecParameters* input);

struct OutputResult {
    OutputContextPtr context;
    int error = 0;       // AVERROR (negative) or 0
    std::string message; // short English reason
    explicit operator bool() const { return context != nullptr; }
};

// A muxer context for `format` writing through our own output context over
// `descriptor` (a new, empty file open for writing, owned by the caller): no
// protocol layer and no path, so the file may have no name while it is
// written. The interrupt callback stops the writes.
OutputResult openOutput(int descriptor, const AVOutputFormat* format, const AVIOInterruptCB* interrupt);

// Writes what the output context still buffers and frees it; the first write
// error of the whole output (negative AVERROR) or 0.
int closeOutput(AVFormatContext* context);

} // namespace media
