#pragma once

#include <memory>
#include <string>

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
// blocks us), the file protocol only, whitelisted demuxers only. The optional
// interrupt callback lets a caller abort blocking I/O.
OpenResult openInput(const std::string& path, const AVIOInterruptCB* interrupt = nullptr);

// The AVERROR code as text.
std::string errorText(int averror);

} // namespace media
