#include "engine/Verify.h"

#include "engine/Codecs.h"
#include "media/FrameDecoder.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MediaDecoding.h"
#include "system/Sha256.h"

#include <algorithm>

namespace Verify {

namespace {

constexpr const char* kIdentical = "逐像素一致，编码数据未被重新生成";
constexpr const char* kDifferent = "存在像素差异";
constexpr const char* kNotFound = "无法在源文件中定位到输出的首帧";

// Frames of the source beyond those compared, so that an output whose first
// frame lies a few frames after `from` is still found.
constexpr int kSearchMargin = 4;

} // namespace

std::vector<std::string> decodedDigests(const std::filesystem::path& path, double from, int count)
{
    std::vector<std::string> digests;
    if (count <= 0)
        return digests;
    media::decodeVideoFrames(path.string(), from, count, [&](const media::BgraFrame& frame) {
        Sha256 hash;
        for (int row = 0; row < frame.height; ++row)
            hash.update(frame.pixels + static_cast<ptrdiff_t>(row) * frame.bytesPerRow, static_cast<size_t>(frame.width) * 4);
        digests.push_back(hash.finishHex());
    });
    return digests;
}

std::string describeVideo(const std::filesystem::path& path)
{
    media::OpenResult opened = media::openInput(path.string());
    if (!opened || !media::prepareStreams(opened.context.get()))
        return "?";
    const AVStream* stream = media::firstVideoStream(opened.context.get());
    if (stream == nullptr)
        return "?";
    const std::string code = media::fourCC(opened.context.get(), stream);
    if (code == "unknown")
        return "?";
    return humanCodec(code) + " " + std::to_string(stream->codecpar->width) + "x"
        + std::to_string(stream->codecpar->height);
}

VerifyReport compare(const std::filesystem::path& source, const std::filesystem::path& output, double from, int count)
{
    const std::vector<std::string> src = decodedDigests(source, from, count + kSearchMargin);
    const std::vector<std::string> out = decodedDigests(output, 0, count);

    VerifyReport report;
    report.sourceCodec = describeVideo(source);
    report.outputCodec = describeVideo(output);
    report.paramMatch = report.sourceCodec == report.outputCodec;

    const auto found = out.empty() ? src.end() : std::find(src.begin(), src.end(), out.front());
    if (found == src.end()) {
        report.identical = false;
        report.framesChecked = 0;
        report.note = kNotFound;
        return report;
    }
    const size_t k = static_cast<size_t>(found - src.begin());
    for (size_t i = 0;; ++i) {
        if (i == out.size()) {
            report.identical = true;
            report.framesChecked = static_cast<int64_t>(out.size());
            report.note = kIdentical;
            return report;
        }
        if (k + i == src.size()) {
            report.identical = false;
            report.framesChecked = static_cast<int64_t>(i);
            report.note = kDifferent;
            return report;
        }
        if (out[i] != src[k + i]) {
            report.identical = false;
            report.framesChecked = static_cast<int64_t>(i + 1);
            report.firstMismatchFrame = static_cast<int64_t>(i);
            report.note = kDifferent;
            return report;
        }
    }
}

} // namespace Verify
