#include "media/TransportPackets.h"

#include <algorithm>
#include <atomic>
#include <cstring>

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/mathematics.h>
}

namespace media {

namespace {

// What the reader does with a stream's packets (by stream index; 0: skips them).
constexpr char kRead = 1;
constexpr char kWatched = 2;

constexpr int kH264Slice = 1;
constexpr int kH264IdrSlice = 5;
constexpr int kH264Sei = 6;
constexpr int kH264AccessUnitDelimiter = 9;
constexpr int kH264Filler = 12;
constexpr int kSeiRecoveryPoint = 6;
// Far beyond any camera's picture; a stream of pieces that never ends is no picture.
constexpr int kLargestPicture = 64 * 1024 * 1024;

// The NAL unit's payload with its emulation prevention bytes (00 00 03) taken out.
void unescape(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    out.clear();
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && data[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        out.push_back(data[i]);
    }
}

// One coded value of an SEI message header (a run of 0xFF bytes and a last one).
bool seiValue(const std::vector<uint8_t>& bytes, size_t& at, size_t& value)
{
    value = 0;
    while (at < bytes.size() && bytes[at] == 0xFF) {
        value += 255;
        ++at;
    }
    if (at >= bytes.size())
        return false;
    value += bytes[at++];
    return true;
}

bool isStartCode(const uint8_t* data, int size)
{
    return (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1)
        || (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1);
}

// An AAC frame with its ADTS header: its length in bytes and its samples; 0 when none starts here.
size_t adtsFrame(const uint8_t* data, size_t size, int* samples)
{
    if (size < 7 || data[0] != 0xFF || (data[1] & 0xF6) != 0xF0)
        return 0;
    const size_t header = (data[1] & 1) != 0 ? 7 : 9;
    const size_t length = (static_cast<size_t>(data[3] & 3) << 11) | (static_cast<size_t>(data[4]) << 3) | (data[5] >> 5);
    if (length < header || length > size)
        return 0;
    *samples = 1024 * ((data[6] & 3) + 1);
    return length;
}

} // namespace

namespace {
std::atomic<bool> allowed{true};
}

void TransportPackets::setAllowed(bool on)
{
    allowed.store(on, std::memory_order_relaxed);
}

bool TransportPackets::suits(const std::vector<AVStream*>& streams, const AVStream* video)
{
    if (!allowed.load(std::memory_order_relaxed))
        return false;
    for (const AVStream* stream : streams) {
        const AVCodecParameters* p = stream->codecpar;
        if (stream == video) {
            if (p->codec_id != AV_CODEC_ID_H264 && p->codec_id != AV_CODEC_ID_HEVC)
                return false;
        } else if (p->codec_id != AV_CODEC_ID_AAC || p->sample_rate <= 0) {
            return false;
        }
    }
    return true;
}

TransportPackets::TransportPackets(AVFormatContext* context, const AVFormatContext* reference,
    const std::vector<AVStream*>& streams, const AVStream* video, Pictures pictures)
    : context_(context), reference_(reference), read_(reference->nb_streams, 0),
      sampleRates_(reference->nb_streams, 0), raw_(av_packet_alloc())
{
    lengthPrefixed_ = pictures == Pictures::lengthPrefixed;
    // Whole PES packets as they are, with the times of their headers only.
    context_->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    for (const AVStream* stream : streams) {
        read_[stream->index] = kRead;
        sampleRates_[stream->index] = stream->codecpar->sample_rate;
    }
    if (video != nullptr) {
        videoIndex_ = video->index;
        hevc_ = video->codecpar->codec_id == AV_CODEC_ID_HEVC;
        // What the demuxer gives a parsed picture: a frame at the stream's
        // rate, rounded down to the time base.
        const AVRational rate = video->r_frame_rate.num > 0 ? video->r_frame_rate : video->avg_frame_rate;
        if (rate.num > 0 && rate.den > 0)
            pictureDuration_ = av_rescale_rnd(1, static_cast<int64_t>(rate.den) * video->time_base.den,
                static_cast<int64_t>(rate.num) * video->time_base.num, AV_ROUND_DOWN);
    }
}

void TransportPackets::watch(const std::vector<AVStream*>& streams)
{
    for (const AVStream* stream : streams) {
        if (read_[stream->index] == 0)
            read_[stream->index] = kWatched;
    }
}

TransportPackets::~TransportPackets()
{
    av_buffer_pool_uninit(&pool_);
}

bool TransportPackets::startAt(int64_t position)
{
    if (!raw_)
        return false;
    for (unsigned i = 0; i < context_->nb_streams; ++i) {
        const bool wanted = i < read_.size() && read_[i] != 0;
        context_->streams[i]->discard = wanted ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    for (unsigned i = 0; i < read_.size(); ++i) {
        if (read_[i] != kRead)
            continue;
        if (i >= context_->nb_streams) {
            refusal_ = "stream missing from the second reader";
            return false;
        }
        const AVStream* ours = context_->streams[i];
        const AVStream* theirs = reference_->streams[i];
        // The same PID. A Blu-ray style stream type leaves the codec to be
        // found from the first packets, as the reference has found it: the
        // packets' contents are checked instead.
        if (ours->id != theirs->id || av_cmp_q(ours->time_base, theirs->time_base) != 0) {
            refusal_ = "streams of the second reader differ";
            return false;
        }
    }
    return av_seek_frame(context_, -1, position, AVSEEK_FLAG_BYTE) >= 0;
}

int TransportPackets::refuse(std::string why)
{
    refusal_ = std::move(why);
    return kParsersNeeded;
}

int TransportPackets::read(AVPacket* packet)
{
    for (;;) {
        if (!ready_.empty()) {
            av_packet_move_ref(packet, ready_.front().get());
            ready_.pop_front();
            return 0;
        }
        if (ended_)
            return AVERROR_EOF;
        const int rc = av_read_frame(context_, raw_.get());
        if (rc == AVERROR_EOF) {
            ended_ = true;
            if (picture_)
                if (const int finished = finishPicture(0); finished < 0)
                    return finished;
            continue;
        }
        if (rc < 0)
            return rc;
        const int index = raw_->stream_index;
        if (index < 0 || static_cast<size_t>(index) >= read_.size() || read_[index] == 0) {
            av_packet_unref(raw_.get());
            continue;
        }
        if (read_[index] == kWatched) {
            av_packet_move_ref(packet, raw_.get());
            return 0;
        }
        if (index != videoIndex_) {
            const int split = splitAudio(raw_.get());
            av_packet_unref(raw_.get());
            if (split < 0)
                return split;
            continue;
        }
        // A picture larger than the demuxer's PES buffer comes in pieces:
        // the later ones have no times of their own and the same position.
        if (picture_ && raw_->pts == AV_NOPTS_VALUE && raw_->dts == AV_NOPTS_VALUE && raw_->pos == picture_->pos) {
            if (raw_->size > kLargestPicture - picture_->size)
                return refuse("picture too large");
            const int size = picture_->size + raw_->size;
            AVBufferRef* joined = av_buffer_alloc(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE);
            if (joined == nullptr)
                return AVERROR(ENOMEM);
            std::memcpy(joined->data, picture_->data, static_cast<size_t>(picture_->size));
            std::memcpy(joined->data + picture_->size, raw_->data, static_cast<size_t>(raw_->size));
            std::memset(joined->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
            av_buffer_unref(&picture_->buf);
            picture_->buf = joined;
            picture_->data = joined->data;
            picture_->size = size;
            av_packet_unref(raw_.get());
            continue;
        }
        // The parsers give a picture out once the next one begins: so does this reader.
        if (picture_) {
            // FFmpeg's HEVC parser cuts a four-byte start code after its
            // first zero, which stays behind as the end of the picture before.
            const bool zeroBehind = hevc_ && raw_->size >= 4 && AV_RB32(raw_->data) == 1;
            if (const int finished = finishPicture(zeroBehind ? 1 : 0); finished < 0)
                return finished;
            pictureLostZero_ = zeroBehind;
        }
        picture_.reset(av_packet_alloc());
        if (!picture_)
            return AVERROR(ENOMEM);
        av_packet_move_ref(picture_.get(), raw_.get());
    }
}

bool TransportPackets::pictureIsWhole(const AVPacket* pes, bool* key)
{
    splitNalUnits(pes->data, static_cast<size_t>(pes->size), units_);
    int pictures = 0;
    bool sawSlice = false;
    bool random = false;
    for (const NalUnit& unit : units_) {
        const uint8_t* nal = unit.data;
        if (hevc_) {
            if (unit.size < 3 || (((nal[0] & 1) << 5) | (nal[1] >> 3)) != 0)
                return false; // a layer other than the base one
            const int type = (nal[0] >> 1) & 0x3f;
            if (type <= 9 || (type >= 16 && type <= 21)) {
                if ((nal[2] & 0x80) != 0) {
                    if (++pictures > 1)
                        return false;
                } else if (!sawSlice) {
                    return false; // the picture began in an earlier packet
                }
                sawSlice = true;
                random = random || type >= 16;
            } else if ((type >= 32 && type <= 37) || type == 39) {
                // Parameter sets, delimiters, prefix SEI and ends of sequence
                // open the next picture: after a slice they mean two in one packet.
                if (sawSlice)
                    return false;
            } else if (type != 38 && type != 40) {
                return false;
            }
            continue;
        }
        if (unit.size < 2)
            return false;
        const int type = nal[0] & 0x1f;
        if (type == kH264Slice || type == kH264IdrSlice) {
            // first_mb_in_slice is 0 exactly when its Exp-Golomb code is a single 1 bit.
            if ((nal[1] & 0x80) != 0) {
                if (++pictures > 1)
                    return false;
            } else if (!sawSlice) {
                return false;
            }
            sawSlice = true;
            random = random || type == kH264IdrSlice;
        } else if (type >= kH264Sei && type <= kH264AccessUnitDelimiter) {
            if (sawSlice)
                return false;
            // A recovery point makes a picture a place to start decoding, as the parser has it.
            if (type == kH264Sei) {
                unescape(nal + 1, unit.size - 1, unescaped_);
                size_t at = 0;
                while (at + 1 < unescaped_.size()) {
                    size_t payloadType = 0;
                    size_t payloadSize = 0;
                    if (!seiValue(unescaped_, at, payloadType) || !seiValue(unescaped_, at, payloadSize))
                        break;
                    if (payloadType == kSeiRecoveryPoint)
                        random = true;
                    at += payloadSize;
                }
            }
        } else if (type < 10 || type > kH264Filler) {
            return false; // data partitions, extensions: for the parser to judge
        }
    }
    *key = random;
    return pictures == 1;
}

int TransportPackets::finishPicture(int zerosBehind)
{
    PacketPtr pes = std::move(picture_);
    if (pes->pts == AV_NOPTS_VALUE)
        return refuse("picture without a time");
    if (!isStartCode(pes->data, pes->size))
        return refuse("packet does not start with a NAL unit");
    bool key = false;
    if (!pictureIsWhole(pes.get(), &key))
        return refuse("packet does not hold exactly one picture");
    if (units_.empty())
        return refuse("picture without NAL units");
    if (!lengthPrefixed_) {
        // The PES as it is: its buffer's zeroed padding holds the zero behind.
        const int lost = pictureLostZero_ ? 1 : 0;
        pes->data += lost;
        pes->size += zerosBehind - lost;
        pes->dts = pes->dts != AV_NOPTS_VALUE ? pes->dts : pes->pts;
        pes->duration = pictureDuration_;
        pes->flags = key ? AV_PKT_FLAG_KEY : 0;
        ready_.push_back(std::move(pes));
        return 0;
    }
    const size_t size = lengthPrefixedSize(units_) + static_cast<size_t>(zerosBehind);
    if (size > static_cast<size_t>(kLargestPicture))
        return refuse("picture too large");
    // Pictures differ in size: a pool of the largest so far, grown as needed.
    const size_t wanted = size + AV_INPUT_BUFFER_PADDING_SIZE;
    if (pool_ == nullptr || wanted > poolSize_) {
        av_buffer_pool_uninit(&pool_);
        poolSize_ = std::max(wanted, poolSize_ + poolSize_ / 2);
        pool_ = av_buffer_pool_init(poolSize_, nullptr);
        if (pool_ == nullptr)
            return AVERROR(ENOMEM);
    }
    PacketPtr out(av_packet_alloc());
    AVBufferRef* buffer = av_buffer_pool_get(pool_);
    if (!out || buffer == nullptr) {
        av_buffer_unref(&buffer);
        return AVERROR(ENOMEM);
    }
    writeLengthPrefixed(units_, buffer->data);
    if (zerosBehind > 0) {
        // The last unit runs on over the zeros.
        uint8_t* last = buffer->data + size - zerosBehind - units_.back().size - 4;
        AV_WB32(last, static_cast<uint32_t>(units_.back().size + static_cast<size_t>(zerosBehind)));
        std::memset(buffer->data + size - zerosBehind, 0, static_cast<size_t>(zerosBehind));
    }
    std::memset(buffer->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    out->buf = buffer;
    out->data = buffer->data;
    out->size = static_cast<int>(size);
    out->stream_index = pes->stream_index;
    out->pts = pes->pts;
    out->dts = pes->dts != AV_NOPTS_VALUE ? pes->dts : pes->pts;
    out->duration = pictureDuration_;
    out->pos = pes->pos;
    out->flags = key ? AV_PKT_FLAG_KEY : 0;
    ready_.push_back(std::move(out));
    return 0;
}

int TransportPackets::splitAudio(AVPacket* pes)
{
    if (pes->pts == AV_NOPTS_VALUE)
        return refuse("audio without a time");
    const AVStream* stream = reference_->streams[pes->stream_index];
    const int rate = sampleRates_[pes->stream_index];
    const uint8_t* data = pes->data;
    size_t left = static_cast<size_t>(pes->size);
    int64_t pts = pes->pts;
    while (left > 0) {
        int samples = 0;
        const size_t length = adtsFrame(data, left, &samples);
        if (length == 0)
            return refuse("audio packet is not whole ADTS frames");
        PacketPtr frame(av_packet_alloc());
        if (!frame || av_packet_ref(frame.get(), pes) < 0)
            return AVERROR(ENOMEM);
        frame->data = const_cast<uint8_t*>(data);
        frame->size = static_cast<int>(length);
        // As the demuxer times the frames a parser splits off: each starts
        // where the one before ends, stepped on a grid of frames so that
        // rounding never drifts; its length is rounded down.
        frame->pts = pts;
        frame->dts = pts;
        frame->duration = av_rescale_q_rnd(samples, AVRational{1, rate}, stream->time_base, AV_ROUND_DOWN);
        frame->flags = AV_PKT_FLAG_KEY;
        pts = av_add_stable(stream->time_base, pts, AVRational{1, rate}, samples);
        ready_.push_back(std::move(frame));
        data += length;
        left -= length;
    }
    return 0;
}

} // namespace media
