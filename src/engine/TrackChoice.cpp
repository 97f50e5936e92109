#include "engine/TrackChoice.h"

#include "engine/TimecodeTrack.h"
#include "media/ClockCarry.h"
#include "media/MediaStreams.h"
#include "media/MediaTime.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

// Whether the index of an MP4/MOV track holds a sample that lies within
// [start, end) (movie seconds). A fragmented movie's demuxer indexes a
// fragment only when it gets there: a track it knows no sample of may
// still have some.
bool hasSampleWithin(const AVFormatContext* input, const AVStream* stream, double start, double end)
{
    auto* track = const_cast<AVStream*>(stream);
    const int count = avformat_index_get_entries_count(track);
    if (count == 0)
        return true;
    const int64_t from = media::toStreamTime(start, input, stream);
    const int64_t to = media::toStreamTime(end, input, stream);
    for (int i = 0; i < count; ++i) {
        const int64_t at = avformat_index_get_entry(track, i)->timestamp;
        if (at >= to)
            return false;
        // A sample lasts until the next; the last one until the track's end.
        int64_t until = at + 1;
        if (i + 1 < count)
            until = avformat_index_get_entry(track, i + 1)->timestamp;
        else if (stream->duration != AV_NOPTS_VALUE && stream->duration > at)
            until = stream->duration;
        if (until > from)
            return true;
    }
    return false;
}

// An MP4 cover picture: a still of the whole file kept among its metadata,
// not a track with times. A chapter track's pictures are marked as attached
// too, and as thumbnails of their times.
bool isCoverPicture(const AVStream* stream)
{
    return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0
        && (stream->disposition & AV_DISPOSITION_TIMED_THUMBNAILS) == 0;
}

// QuickTime chapter titles: FFmpeg reads them into the movie's chapters and
// lists their text track as data.
bool isChapterTrack(const AVStream* stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_DATA && stream->codecpar->codec_tag == MKTAG('t', 'e', 'x', 't');
}

} // namespace

std::vector<std::string> chooseTracks(PacketCopyRequest& request)
{
    AVFormatContext* input = request.input;
    std::vector<std::string> leftOut;
    // The streams the clock is carried over (ClockCarry.h). A stream listed at
    // the start whose first packets come only later has no parameters yet; the
    // muxer cannot describe it, so it is left out.
    request.video = media::firstVideoStream(input);
    if (request.video != nullptr && !media::isCarriedStream(input, request.video))
        request.video = nullptr;
    if (request.video != nullptr)
        request.streams.push_back(request.video);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* each = input->streams[i];
        if (each->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && media::isCarriedStream(input, each))
            request.streams.push_back(each);
    }
    // What travels with the picture of a movie: its timecode track, and its
    // data tracks (telemetry, timed metadata, chapter titles) cut to the range.
    const bool travelsWithPicture = request.video != nullptr && !media::isMpegSystemStream(input);
    if (travelsWithPicture) {
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            AVStream* each = input->streams[i];
            if (each->codecpar->codec_type != AVMEDIA_TYPE_DATA
                || !hasSampleWithin(input, each, request.start, request.end))
                continue;
            if (!isTimecodeTrack(each))
                request.data.push_back(each);
            else if (request.timecode == nullptr)
                request.timecode = each;
            else
                leftOut.push_back(describeTrack(input, each));
        }
    }
    // Every other stream is left out, and said to be: subtitles, a second
    // picture, a transport stream's data (KLV, signalling). A movie's index
    // tells whether one holds anything in the range; a transport stream's
    // streams are looked for during the copy. A cover picture is no track:
    // the writer that keeps the movie's metadata keeps it. Beside a picture,
    // every data track with a sample in the range is chosen or named above.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* each = input->streams[i];
        const bool chosen = std::find(request.streams.begin(), request.streams.end(), each) != request.streams.end()
            || std::find(request.data.begin(), request.data.end(), each) != request.data.end()
            || (travelsWithPicture && each->codecpar->codec_type == AVMEDIA_TYPE_DATA);
        if (chosen || isCoverPicture(each))
            continue;
        if (media::isMpegSystemStream(input))
            request.watched.push_back(each);
        else if (hasSampleWithin(input, each, request.start, request.end))
            leftOut.push_back(describeTrack(input, each));
    }
    return leftOut;
}

std::vector<std::string> coverPictures(const AVFormatContext* input)
{
    std::vector<std::string> covers;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (isCoverPicture(input->streams[i]))
            covers.push_back(describeTrack(input, input->streams[i]));
    }
    return covers;
}

std::string describeTrack(const AVFormatContext* input, const AVStream* stream)
{
    if (isTimecodeTrack(stream))
        return "时间码轨道";
    if (isCoverPicture(stream))
        return "封面图片";
    if ((stream->disposition & AV_DISPOSITION_TIMED_THUMBNAILS) != 0)
        return "章节图片";
    if (isChapterTrack(stream))
        return "章节";
    // A movie's tracks are known by their sample entry's code; a transport
    // stream's by FFmpeg's name for the codec, or by their PID where it
    // knows none.
    const AVCodecParameters* parameters = stream->codecpar;
    std::string name;
    if (!media::isMpegSystemStream(input)) {
        name = media::fourCC(input, stream);
    } else if (parameters->codec_id != AV_CODEC_ID_NONE && parameters->codec_id != AV_CODEC_ID_BIN_DATA) {
        name = avcodec_get_name(parameters->codec_id);
    } else {
        char pid[24];
        std::snprintf(pid, sizeof pid, "PID 0x%x", static_cast<unsigned>(stream->id));
        name = pid;
    }
    switch (parameters->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        return "视频轨道 " + name;
    case AVMEDIA_TYPE_AUDIO:
        return "音轨 " + name;
    case AVMEDIA_TYPE_SUBTITLE:
        return "字幕轨道 " + name;
    case AVMEDIA_TYPE_DATA:
        return "数据轨道 " + name;
    default:
        return "轨道 " + name;
    }
}
