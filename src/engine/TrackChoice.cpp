#include "engine/TrackChoice.h"

#include "engine/TimecodeTrack.h"
#include "media/ClockCarry.h"
#include "media/MediaStreams.h"
#include "media/MediaTime.h"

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
    // A transport stream's data (broadcast signalling, program guides) is
    // no track a camera keeps beside its picture, and neither writer could
    // carry it into a movie.
    if (request.video == nullptr || media::isMpegSystemStream(input))
        return leftOut;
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
    return leftOut;
}

std::string describeTrack(const AVFormatContext* input, const AVStream* stream)
{
    if (isTimecodeTrack(stream))
        return "时间码轨道";
    return "数据轨道 " + media::fourCC(input, stream);
}
