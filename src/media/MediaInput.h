#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <tuple>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

// Formats we ever read: the mov/mp4 family, MPEG-TS and MPEG program streams.
// Anything else (playlists, concat lists, image sequences) is refused so that a
// renamed text file cannot make the demuxer open other files or sockets.
inline constexpr const char* kFormatWhitelist = "mov,mp4,m4a,3gp,3g2,mj2,mpegts,mpeg";

struct FormatContextCloser {
    void operator()(AVFormatContext* context) const;
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;

struct OpenResult {
    FormatContextPtr context;
    int error = 0;          // AVERROR code (negative) or 0
    std::string message;    // short English reason, for logs and error payloads
    explicit operator bool() const { return context != nullptr; }
};

// Opens a movie file for reading, safely: regular files only (a FIFO never
// blocks us), whitelisted demuxers only, and the demuxer may open nothing but
// this one file (no nested files, no network). The optional interrupt callback
// lets a caller abort blocking I/O.
OpenResult openInput(const std::string& path, const AVIOInterruptCB* interrupt = nullptr);

// A second context over the file behind a context from openInput, with its
// own read position, buffers and parsers, and the same interrupt callback.
OpenResult reopenInput(const AVFormatContext* context);

// A new descriptor (close-on-exec) of the file behind a context from
// openInput, for a reader of our own choosing; -1 for any other context. The
// caller owns it. Opening through openInput first means the file passed the
// regular-file and container checks.
int duplicateInputDescriptor(const AVFormatContext* context);

// The file behind a context from openInput as it stands now: device, inode,
// size and modification time (seconds, nanoseconds). A file written since
// is another. None for any other context.
using InputFileIdentity = std::tuple<dev_t, ino_t, off_t, int64_t, int64_t>;
std::optional<InputFileIdentity> inputFileIdentity(const AVFormatContext* context);

// The AVERROR code as text.
std::string errorText(int averror);

// True when some sample of the index lies (partly) beyond the end of the file
// behind a context from openInput: a movie cut short after its index was written.
bool indexPointsPastEnd(const AVFormatContext* context);

// Size in bytes of the file behind a context from openInput; -1 for any other context.
int64_t inputFileSize(const AVFormatContext* context);

// Reads `size` bytes at `offset` of the file behind a context from openInput,
// without moving the demuxer's read position. False on a short read.
bool readInputBytes(const AVFormatContext* context, int64_t offset, void* buffer, size_t size);

// While on, the demuxer's reads report the requested bytes as read without
// touching the disk, so packets carry timestamps and flags but no payload.
// Only sound while the demuxer reads nothing but sample data (an unfragmented
// MP4/MOV after its header). No effect on contexts not made by openInput.
void setPayloadSkipping(AVFormatContext* context, bool skip);

} // namespace media
