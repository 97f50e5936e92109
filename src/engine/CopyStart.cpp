#include "engine/CopyStart.h"

namespace {

// An H.264 decoder holds back at most as many pictures as its picture buffer holds.
constexpr int kMostHeldBack = 16;

CopyStart startingAt(const media::KeyframePosition& keyframe, std::optional<int64_t> passedOver, int64_t startTs)
{
    CopyStart start{keyframe, passedOver};
    // Only where they show before the range: the first keyframe of a file
    // may show after a range that starts earlier.
    start.leadingPicturesLeftOut = keyframe.recoveryPoint && keyframe.leadingPictures && keyframe.pts <= startTs;
    if (keyframe.recoveryPoint && !passedOver)
        start.trailingPictures = kMostHeldBack;
    return start;
}

} // namespace

std::optional<CopyStart> findCopyStart(AVFormatContext* input, AVStream* video, int64_t startTs, int* error)
{
    std::optional<int64_t> passedOver;
    const auto keyframe = media::findDecodeStart(input, video, startTs, error, &passedOver);
    if (!keyframe)
        return std::nullopt;
    return startingAt(*keyframe, passedOver, startTs);
}

std::optional<CopyStart> findCarriedCopyStart(AVFormatContext* input, const std::vector<AVStream*>& carried,
    AVStream* video, int64_t startTs, int* error, const std::function<bool()>& cancelled)
{
    std::optional<int64_t> passedOver;
    const auto keyframe = media::findCarriedDecodeStart(input, carried, video, startTs, error, cancelled, &passedOver);
    if (!keyframe)
        return std::nullopt;
    return startingAt(*keyframe, passedOver, startTs);
}
