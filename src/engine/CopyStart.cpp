#include "engine/CopyStart.h"

std::optional<CopyStart> findCopyStart(AVFormatContext* input, AVStream* video, int64_t startTs, int* error)
{
    CopyStart start;
    const auto keyframe = media::findDecodeStart(input, video, startTs, error, &start.demotedDts);
    if (!keyframe)
        return std::nullopt;
    start.keyframe = *keyframe;
    return start;
}
