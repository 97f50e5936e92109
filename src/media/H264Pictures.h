#pragma once

// What kind of picture an H.264 keyframe is, read from the NAL unit type of
// its first slice. The container's key flag cannot tell: an MP4 sync sample
// or a transport stream's keyframe may be an IDR picture, after which the
// decoder needs nothing from before, or an I-frame with a recovery-point SEI,
// after which it holds back pictures until that frame is shown.

#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

// Whether a picture in byte-stream form (start codes, as a transport stream's
// parser hands it over) begins with an IDR slice. False for any other slice
// and when no slice is found.
bool startsWithIdrSlice(const uint8_t* data, size_t size);

// The same for a sample stored length-prefixed in the file behind a context
// from openInput (an MP4/MOV sample at `position`, `size` bytes long), read
// from the file itself, so that it also works while payload reads are skipped.
// `lengthSize` is the stream's NAL length field size (nalLengthSize).
bool sampleStartsWithIdrSlice(const AVFormatContext* context, int64_t position, int64_t size, int lengthSize);

// What a picture's units before and at its first slice tell about where
// FFmpeg's decoder, started at it, begins to show pictures.
struct PictureFacts {
    bool sliceFound = false;
    bool idr = false;
    bool reference = false; // the first slice's nal_ref_idc is not 0
    // recovery_frame_cnt of a recovery-point SEI: the decoder, started at
    // this picture, shows pictures from the reference picture that many
    // frame_num steps on (this one itself at 0).
    std::optional<int> recoveryFrames;
};

// The facts of a picture in byte-stream form, as startsWithIdrSlice reads it.
PictureFacts pictureFacts(const uint8_t* data, size_t size);

// The same for a length-prefixed sample in the file, as sampleStartsWithIdrSlice reads it.
PictureFacts samplePictureFacts(const AVFormatContext* context, int64_t position, int64_t size, int lengthSize);

// The size of the length field before each NAL unit of an H.264 stream in a
// movie, from its configuration record (avcC); 4 when the record tells none.
int nalLengthSize(const AVCodecParameters* parameters);

} // namespace media
