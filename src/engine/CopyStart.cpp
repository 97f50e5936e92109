#include "engine/CopyStart.h"

std::optional<CopyStart> findCopyStart(AVFormatContext* input, AVStream* video, int64_t startTs, int* error)
{
    const auto keyframe = media::findKeyframeAtOrBefore(input, video, startTs, error);
    if (!keyframe)
        return std::nullopt;
    if (!keyframe->leadingPictures || video->codecpar->codec_id != AV_CODEC_ID_H264)
        return CopyStart{*keyframe, std::nullopt};
    // The first keyframe of the file has none before it: the source itself
    // cannot show its leading pictures either.
    int ignored = 0;
    const auto earlier = media::findKeyframeAtOrBefore(input, video, keyframe->pts - 1, &ignored);
    if (!earlier || earlier->dts >= keyframe->dts)
        return CopyStart{*keyframe, std::nullopt};
    return CopyStart{*earlier, keyframe->dts};
}
