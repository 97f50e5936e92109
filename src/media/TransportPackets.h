#pragma once

// An MPEG-TS range read without FFmpeg's codec parsers, which cost most of a
// copy's reading time: they search every byte for the start of the next
// frame, where a camera's transport stream already starts each picture in a
// PES packet of its own.

#include "media/AnnexB.h"
#include "media/MediaDecoding.h"

#include <deque>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

// Returned by TransportPackets::read when the file breaks an assumption.
inline constexpr int kParsersNeeded = FFERRTAG('P', 'A', 'R', 'S');

class TransportPackets {
public:
    // Whether the chosen streams are of a kind this reader handles: H.264 or
    // HEVC video with its parameter sets in the header, AAC audio in ADTS;
    // never while reading without parsers is switched off.
    static bool suits(const std::vector<AVStream*>& streams, const AVStream* video);

    // On by default. Off, every reader of a transport stream (the export, the
    // scan of the whole file) takes the parser path: for comparing the two.
    static void setAllowed(bool allowed);

    // `context`: a second, unread context over the same transport stream as
    // `reference` (reopenInput), whose streams it follows index for index;
    // `streams`: the reference's streams to read. The context's parsers are
    // switched off here, before its first read.
    // `pictures` chooses how pictures come: length-prefixed for a movie
    // file, or as the parser cuts them, start codes and all, for a reader
    // that only counts and times them (no copy then).
    enum class Pictures { lengthPrefixed, asParsed };
    TransportPackets(AVFormatContext* context, const AVFormatContext* reference, const std::vector<AVStream*>& streams,
        const AVStream* video, Pictures pictures = Pictures::lengthPrefixed);

    // Streams of the reference not to copy but to hear of: read() gives
    // their packets as the demuxer reads them, untouched. Before startAt.
    void watch(const std::vector<AVStream*>& streams);

    // Starts reading at a byte position (a packet boundary where the
    // reference's own reading stands). False when the streams do not match
    // the reference's or the seek fails.
    bool startAt(int64_t position);

    // The next packet, as the reference would give it with its parsers on:
    // one picture or one AAC frame with its times, its length and, for a
    // picture, its key flag, in the order the reference would give them. Returns 0,
    // AVERROR_EOF, a read error, or kParsersNeeded when the file breaks an
    // assumption (refusal() says which); then only the parser path reads it
    // as it is.
    int read(AVPacket* packet);
    const std::string& refusal() const { return refusal_; }

private:
    int refuse(std::string why);
    // Makes the open picture a packet; `zerosBehind` zero bytes of the next
    // packet's start code belong to its end.
    int finishPicture(int zerosBehind);
    int splitAudio(AVPacket* pes);
    bool pictureIsWhole(const AVPacket* pes, bool* key);

    AVFormatContext* context_;
    const AVFormatContext* reference_;
    std::vector<char> read_;          // by stream index: kRead, kWatched, or 0: skipped
    int videoIndex_ = -1;
    bool hevc_ = false;
    bool lengthPrefixed_ = true;
    bool pictureLostZero_ = false; // the open picture's first byte went to the one before
    int64_t pictureDuration_ = 0;     // the reference's length of a picture
    std::vector<int> sampleRates_;    // by stream index, for audio
    PacketPtr raw_;                   // one PES from the demuxer
    PacketPtr picture_;               // the latest picture's PES, still open
    std::deque<PacketPtr> ready_;
    std::vector<NalUnit> units_;
    std::vector<uint8_t> unescaped_;
    AVBufferPool* pool_ = nullptr;
    size_t poolSize_ = 0;
    bool ended_ = false;
    std::string refusal_;

public:
    ~TransportPackets();
    TransportPackets(const TransportPackets&) = delete;
    TransportPackets& operator=(const TransportPackets&) = delete;
};

} // namespace media
