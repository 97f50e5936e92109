#include "engine/CopyStart.h"

namespace {

// An H.264 decoder holds back at most as many pictures as its picture buffer holds.
constexpr int kMostHeldBack = 16;

CopyStart startingAt(const media::KeyframePosition& keyframe, std::optional<int64_t> passedOver)
{
    CopyStart start{keyframe, passedOver};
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
    return startingAt(*keyframe, passedOver);
}

std::optional<CopyStart> findCarriedCopyStart(AVFormatContext* input, const std::vector<AVStream*>& carried,
    AVStream* video, int64_t startTs, int* error, const std::function<bool()>& cancelled)
{
    std::optional<int64_t> passedOver;
    const auto keyframe = media::findCarriedDecodeStart(input, carried, video, startTs, error, cancelled, &passedOver);
    if (!keyframe)
        return std::nullopt;
    return startingAt(*keyframe, passedOver);
}
