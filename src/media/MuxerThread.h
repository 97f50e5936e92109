#pragma once

#include "media/MediaDecoding.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

// Feeds a muxer from a thread of its own, so that reading and parsing the
// source overlaps the muxer's repacking (MPEG-TS video: start codes rewritten
// to length prefixes) and the writes to disk. Packets reach the muxer in the
// order they were pushed, exactly as direct calls would hand them over.
// The muxer's header must be written before and its trailer after; between
// the two, only this thread touches the output context.
class MuxerThread {
public:
    explicit MuxerThread(AVFormatContext* output);
    // Stops the thread; packets not yet written are dropped.
    ~MuxerThread();
    MuxerThread(const MuxerThread&) = delete;
    MuxerThread& operator=(const MuxerThread&) = delete;

    // Takes over the packet's reference, waiting while the queue is full.
    // Returns the muxer's error (negative) once a write has failed, else 0.
    int push(AVPacket* packet);
    // Waits until every pushed packet is written; the muxer's error or 0.
    int finish();
    // Packets the muxer refused as damaged (its bitstream conversion found
    // invalid data): they are left out and the writing goes on. Read after finish().
    int64_t dropped() const { return dropped_; }

private:
    void run();
    // One packet to the muxer; a damaged one is counted and not an error.
    int write(AVPacket* packet);

    AVFormatContext* output_;
    std::mutex lock_; // a leaf lock: guards the fields below, held for a few instructions
    std::condition_variable changed_;
    std::deque<PacketPtr> queue_;
    std::vector<PacketPtr> spare_; // blank packets the writer is done with
    size_t queuedBytes_ = 0;
    bool closing_ = false; // no more packets will come
    bool aborted_ = false; // drop what is queued and stop
    int error_ = 0;
    int64_t dropped_ = 0; // written by the muxer's thread only, until it ends
    bool pusherWaiting_ = false;
    bool writerWaiting_ = false;
    std::thread thread_;
};

} // namespace media
