#include "media/MuxerThread.h"

#include <algorithm>
#include <system_error>

namespace media {

namespace {

// Enough to ride out a burst on either side (a few large video frames) while
// keeping memory small with four exports running at once.
constexpr size_t kMaxQueuedBytes = 8 * 1024 * 1024;
constexpr size_t kMaxQueuedPackets = 256;
// Each side, once it had to wait, sleeps until the other has done a batch of
// work: a wake-up per packet would cost more than the overlap gains.
constexpr size_t kBatchBytes = 1024 * 1024;
constexpr size_t kBatchPackets = 32;

} // namespace

MuxerThread::MuxerThread(AVFormatContext* output) : output_(output)
{
    spare_.reserve(kMaxQueuedPackets);
    // Out of threads, the caller's thread writes each packet itself.
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    }
}

MuxerThread::~MuxerThread()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        aborted_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

int MuxerThread::push(AVPacket* packet)
{
    if (!thread_.joinable()) {
        if (error_ == 0)
            error_ = write(packet);
        av_packet_unref(packet);
        return error_;
    }
    // Packet shells the writer has finished with come back for reuse: a long
    // copy allocates as many as the queue holds, not one per frame.
    PacketPtr owned;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!spare_.empty()) {
            owned = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (!owned)
        owned.reset(av_packet_alloc());
    if (!owned) {
        av_packet_unref(packet);
        return AVERROR(ENOMEM);
    }
    av_packet_move_ref(owned.get(), packet);
    const size_t bytes = static_cast<size_t>(std::max(0, owned->size));
    bool wake = false;
    {
        std::unique_lock<std::mutex> guard(lock_);
        auto hasRoom = [&] {
            return error_ < 0 || queue_.empty()
                || (queuedBytes_ + bytes <= kMaxQueuedBytes && queue_.size() < kMaxQueuedPackets);
        };
        if (!hasRoom()) {
            pusherWaiting_ = true;
            changed_.wait(guard, [&] {
                return error_ < 0
                    || (queuedBytes_ + kBatchBytes <= kMaxQueuedBytes && queue_.size() + kBatchPackets <= kMaxQueuedPackets);
            });
            pusherWaiting_ = false;
        }
        if (error_ < 0)
            return error_;
        queue_.push_back(std::move(owned));
        queuedBytes_ += bytes;
        wake = writerWaiting_ && (queuedBytes_ >= kBatchBytes || queue_.size() >= kBatchPackets);
    }
    if (wake)
        changed_.notify_all();
    return 0;
}

int MuxerThread::finish()
{
    if (!thread_.joinable())
        return error_;
    {
        std::lock_guard<std::mutex> guard(lock_);
        closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
    return error_;
}

int MuxerThread::write(AVPacket* packet)
{
    const int rc = av_interleaved_write_frame(output_, packet);
    if (rc == AVERROR_INVALIDDATA) {
        ++dropped_;
        return 0;
    }
    return std::min(0, rc);
}

void MuxerThread::run()
{
    PacketPtr packet;
    for (;;) {
        bool wake = false;
        {
            std::unique_lock<std::mutex> guard(lock_);
            // The last packet written is blank now: its shell goes back.
            if (packet && spare_.size() < kMaxQueuedPackets)
                spare_.push_back(std::move(packet));
            packet.reset();
            if (!aborted_ && !closing_ && queue_.empty()) {
                writerWaiting_ = true;
                changed_.wait(guard, [&] {
                    return aborted_ || closing_ || queuedBytes_ >= kBatchBytes || queue_.size() >= kBatchPackets;
                });
                writerWaiting_ = false;
            }
            if (aborted_ || queue_.empty())
                return;
            packet = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= static_cast<size_t>(std::max(0, packet->size));
            wake = pusherWaiting_ && queuedBytes_ + kBatchBytes <= kMaxQueuedBytes
                && queue_.size() + kBatchPackets <= kMaxQueuedPackets;
        }
        if (wake)
            changed_.notify_all();
        const int rc = write(packet.get());
        av_packet_unref(packet.get());
        if (rc < 0) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                error_ = rc;
            }
            changed_.notify_all();
            return;
        }
    }
}

} // namespace media
