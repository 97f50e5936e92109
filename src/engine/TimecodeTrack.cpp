/*
 * Works out which timecode a tmcd track shows at a given moment of the movie. timecodeAt reads the
 * rate from the sample description, finds the index entry in force at that moment, reads its
 * starting frame number from the file and adds the frames elapsed since. The result is then turned
 * into text and parsed back, so the number and the text returned agree.
 */
#include "engine/TimecodeTrack.h"

#include "media/MediaInput.h"
#include "media/MediaTime.h"

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/timecode.h>
}

bool isTimecodeTrack(const AVStream* stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_DATA
        && stream->codecpar->codec_tag == MKTAG('t', 'm', 'c', 'd');
}

std::optional<TimecodeStart> timecodeAt(const AVFormatContext* input, const AVStream* track, double seconds)
{
    // The demuxer keeps the sample description after its common header:
    // reserved (4), flags (4), time scale (4), frame duration (4), frames (1).
    const AVCodecParameters* parameters = track->codecpar;
    if (!isTimecodeTrack(track) || parameters->extradata == nullptr || parameters->extradata_size < 17)
        return std::nullopt;
    const uint8_t* description = parameters->extradata;
    const uint32_t flags = AV_RB32(description + 4);
    const uint32_t timescale = AV_RB32(description + 8);
    const uint32_t frameDuration = AV_RB32(description + 12);
    if (timescale == 0 || frameDuration == 0 || timescale > INT32_MAX || frameDuration > INT32_MAX)
        return std::nullopt;

    auto* stream = const_cast<AVStream*>(track);
    const int64_t at = media::toStreamTime(seconds, input, track);
    const int count = avformat_index_get_entries_count(stream);
    const AVIndexEntry* sample = nullptr;
    // Ends with the last entry at or before the moment, which relies on ascending timestamps. If
    // even the first one is later, `sample` stays null and there is no timecode.
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (entry->timestamp > at)
            break;
        sample = entry;
    }
    unsigned char value[4];
    if (sample == nullptr || sample->size < 4 || !media::readInputBytes(input, sample->pos, value, sizeof value))
        return std::nullopt;
    const AVRational base = track->time_base;
    if (base.num <= 0 || base.den <= 0)
        return std::nullopt;
    // Turns stream ticks into frames: with a 1/30000 time base and 1001 ticks of 1/30000 per
    // frame, 30030 ticks give 30 frames.
    const int64_t frames = av_rescale_rnd(at - sample->timestamp, int64_t{base.num} * timescale,
        int64_t{base.den} * frameDuration, AV_ROUND_NEAR_INF);
    // Added in 64 bits and then limited to INT32_MAX, because the text is made from an int.
    const int64_t frame = int64_t{AV_RB32(value)} + frames;
    if (frame < 0 || frame > INT32_MAX)
        return std::nullopt;

    TimecodeStart start;
    av_reduce(&start.rate.num, &start.rate.den, timescale, frameDuration, INT32_MAX);
    int timecodeFlags = 0;
    if ((flags & 0x1) != 0)
        timecodeFlags |= AV_TIMECODE_FLAG_DROPFRAME;
    if ((flags & 0x2) != 0)
        timecodeFlags |= AV_TIMECODE_FLAG_24HOURSMAX;
    AVTimecode timecode {};
    if (av_timecode_init(&timecode, start.rate, timecodeFlags, 0, nullptr) < 0)
        return std::nullopt;
    char text[AV_TIMECODE_STR_SIZE];
    start.text = av_timecode_make_string(&timecode, text, static_cast<int>(frame));
    // The muxer reads the frame number back from the text (a day's wrap
    // taken off): ours must be the same number.
    AVTimecode written {};
    // At 25 fps a day has 2160000 frames, so with the 24-hour flag frame 2160005 is written as
    // 00:00:00:05 and comes back as 5.
    if (av_timecode_init_from_string(&written, start.rate, start.text.c_str(), nullptr) < 0 || written.start < 0)
        return std::nullopt;
    start.frame = static_cast<uint32_t>(written.start);
    return start;
}
