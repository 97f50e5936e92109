#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>

namespace media {

// The four-character code of a 32-bit tag, most significant byte first, with
// surrounding whitespace removed ('dvc ' gives "dvc"). Bytes map to U+0000..U+00FF.
std::string fourCCString(uint32_t code);

// The first real video stream: attached cover pictures are skipped. Null when none.
AVStream* firstVideoStream(AVFormatContext* context);

// True for MPEG-TS and MPEG-PS inputs, whose codec tags are stream types, not
// four-character codes.
bool isMpegSystemStream(const AVFormatContext* context);

// The stream's four-character code as text ("avc1", "hvc1", "apcn", "mp4a"):
// the container's own tag for MP4/QuickTime, a mapping from the codec for
// MPEG-TS/PS (and for any stream whose tag is empty). "unknown" when there is none.
std::string fourCC(const AVFormatContext* context, const AVStream* stream);

} // namespace media
