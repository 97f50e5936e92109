#include "engine/Verify.h"

#include "engine/Codecs.h"
#include "engine/SourceAccess.h"
#include "media/FrameCount.h"
#include "media/FrameDecoder.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MediaDecoding.h"
#include "system/Sha256.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <sys/stat.h>

namespace Verify {

namespace {

constexpr const char* kIdentical = "逐像素一致，编码数据未被重新生成";
constexpr const char* kDifferent = "存在像素差异";
constexpr const char* kNotFound = "无法在源文件中定位到输出的首帧";

constexpr const char* kUnverified = "未校验：";
constexpr const char* kEndDiffers = "输出的末帧与源文件在出点前的最后一帧不一致";
constexpr const char* kOutputMissing = "找不到导出的文件";
constexpr const char* kSourceChanged = "源文件已改变";
constexpr const char* kOutputChanged = "导出的文件已改变";
constexpr const char* kFrameCountDiffers = "输出的帧数与源文件在入点和出点之间的帧数不一致";

std::function<void()>& beforeEndCheckHook()
{
    static std::function<void()> hook;
    return hook;
}

// What a file was when the check began: a difference found later counts
// only while both files are still what was compared.
struct FileState {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static FileState of(const std::filesystem::path& path)
    {
        FileState state;
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            return state;
        state.present = true;
        state.device = status.st_dev;
        state.inode = status.st_ino;
        state.size = status.st_size;
        state.modified = status.st_mtim;
        return state;
    }
    bool operator==(const FileState& other) const
    {
        return present == other.present && device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

// Why no source frame could be read: the file itself, else its pictures.
std::string unreadableSourceReason(const std::filesystem::path& source)
{
    if (const auto problem = sourceProblem(source))
        return problem->text;
    return "源文件的画面无法解码";
}

// Frames of the source beyond those compared: the frame shown at `from` may
// start before it, and an output that opens a few frames late (frames of the
// range lost) is told apart from one that is no copy of the source at all.
constexpr int kSearchMargin = 4;

} // namespace

namespace {

// Decoded frames from `from` on: their digests, how many of them start
// before `from` (the picture shown there, not the range's), and where the
// first one that does not starts (movie seconds; NaN when none came).
struct Digests {
    std::vector<std::string> hashes;
    int startingBefore = 0;
    double firstStart = std::numeric_limits<double>::quiet_NaN();
};

Digests digestsUntil(const std::filesystem::path& path, double from, int count, std::optional<double> until)
{
    Digests digests;
    if (count <= 0)
        return digests;
    media::decodeVideoFrames(
        path.string(), from, count,
        [&](const media::BgraFrame& frame) {
            Sha256 hash;
            for (int row = 0; row < frame.height; ++row)
                hash.update(frame.pixels + static_cast<ptrdiff_t>(row) * frame.bytesPerRow, static_cast<size_t>(frame.width) * 4);
            digests.hashes.push_back(hash.finishHex());
            if (frame.startsBeforeStart)
                ++digests.startingBefore;
            else if (digests.hashes.size() == static_cast<size_t>(digests.startingBefore) + 1)
                digests.firstStart = frame.startSeconds;
        },
        until);
    return digests;
}

} // namespace

std::vector<std::string> decodedDigests(const std::filesystem::path& path, double from, int count)
{
    return digestsUntil(path, from, count, std::nullopt).hashes;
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

namespace {

// One frame of the first video stream at its nominal rate; 0 when unknown.
double nominalFrameSeconds(const std::filesystem::path& path)
{
    media::OpenResult opened = media::openInput(path.string());
    if (!opened || !media::prepareStreams(opened.context.get()))
        return 0;
    const AVStream* stream = media::firstVideoStream(opened.context.get());
    if (stream == nullptr)
        return 0;
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    return rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0;
}

// Whether the output's last frame is the source's last frame that starts
// before `to`: a frame missing at the end or shown past it changes the last
// one. Two decodes of at most two GOPs each (from the keyframe before one
// that is no IDR, as a copy starts), however long the range. `outputEnd`:
// where the range ends in the output's time.
bool endMatches(const std::filesystem::path& source, const std::filesystem::path& output, double from,
    double outputEnd, double to)
{
    // A window of a few frames before the end, wide enough for frames that
    // start off the grid (joined recordings, coarse clocks).
    constexpr int kWindowFrames = 3;
    constexpr int kMostFrames = 64;
    const double window = kWindowFrames * std::max(0.001, nominalFrameSeconds(source));
    if (!(outputEnd > 0))
        return true;
    const std::vector<std::string> sourceTail
        = digestsUntil(source, std::max(from, to - window), kMostFrames, to).hashes;
    const std::vector<std::string> outputTail
        = digestsUntil(output, std::max(0.0, outputEnd - window), kMostFrames, std::nullopt).hashes;
    if (sourceTail.empty() && outputTail.empty())
        return true; // the range runs past the video of both: no frame there to compare
    return !sourceTail.empty() && !outputTail.empty() && sourceTail.back() == outputTail.back();
}

} // namespace

VerifyReport compare(const std::filesystem::path& source, const std::filesystem::path& output, double from, int count,
    std::optional<double> to)
{
    // The source's frames from the one shown at `from`; when that one starts
    // before `from`, the range's first frame is the next.
    const FileState sourceState = FileState::of(source);
    const FileState outputState = FileState::of(output);
    const Digests fromSource = digestsUntil(source, from, count + kSearchMargin, std::nullopt);
    const std::vector<std::string>& src = fromSource.hashes;
    const Digests fromOutput = digestsUntil(output, 0, count, std::nullopt);
    const std::vector<std::string>& out = fromOutput.hashes;

    VerifyReport report;
    report.sourceCodec = describeVideo(source);
    report.outputCodec = describeVideo(output);
    report.paramMatch = report.sourceCodec == report.outputCodec;

    // Frames that cannot be read prove nothing either way: a source moved
    // away after a complete copy leaves the output as whole as it was.
    std::optional<std::string> unverified;
    std::error_code ignored;
    if (src.empty())
        unverified = unreadableSourceReason(source);
    else if (out.empty() && !std::filesystem::exists(output, ignored))
        unverified = kOutputMissing;
    if (unverified) {
        report.identical = false;
        report.framesChecked = 0;
        report.note = std::string(kUnverified) + *unverified;
        report.unverifiedReason = std::move(unverified);
        return report;
    }

    // A difference found once a file has gone or changed proves nothing
    // either: the check could not read what it began with.
    const auto differs = [&](const char* note) -> VerifyReport& {
        std::optional<std::string> reason;
        if (const auto problem = sourceProblem(source))
            reason = problem->text;
        else if (!(FileState::of(source) == sourceState))
            reason = kSourceChanged;
        else if (const FileState now = FileState::of(output); !now.present)
            reason = kOutputMissing;
        else if (!(now == outputState))
            reason = kOutputChanged;
        report.identical = false;
        if (reason) {
            report.framesChecked = 0;
            report.firstMismatchFrame.reset();
            report.note = std::string(kUnverified) + *reason;
            report.unverifiedReason = std::move(reason);
        } else {
            report.note = note;
        }
        return report;
    };

    const auto found = out.empty() ? src.end() : std::find(src.begin(), src.end(), out.front());
    if (found == src.end()) {
        report.framesChecked = 0;
        return differs(kNotFound);
    }
    // The output must open on the range's first frame: a player that shows a
    // later source frame first has lost frames of the range.
    const size_t k = static_cast<size_t>(fromSource.startingBefore);
    if (k >= src.size() || out.front() != src[k]) {
        report.framesChecked = 1;
        report.firstMismatchFrame = 0;
        return differs(kDifferent);
    }
    for (size_t i = 0;; ++i) {
        if (i == out.size()) {
            report.framesChecked = static_cast<int64_t>(out.size());
            if (to) {
                if (beforeEndCheckHook())
                    beforeEndCheckHook()();
                // The output's first frame is the range's: the range ends as
                // far after it as after that frame in the source. A range
                // that starts within a frame starts at the next one, which a
                // long frame of a screen recording puts seconds after `from`;
                // one that starts in the sound before the first picture keeps
                // that sound, and its picture starts that much later.
                double outputEnd = *to - std::max(from, 0.0);
                if (std::isfinite(fromSource.firstStart) && std::isfinite(fromOutput.firstStart))
                    outputEnd = *to - fromSource.firstStart + fromOutput.firstStart;
                if (!endMatches(source, output, from, outputEnd, *to))
                    return differs(kEndDiffers);
                // Frames lost or added between the first and the last: the
                // output's whole index against the source's range.
                const auto expected = media::framesInRange(source.string(), from, *to);
                const auto shown = media::framesInRange(output.string(), 0.0, HUGE_VAL);
                if (!expected || !shown || *expected != *shown)
                    return differs(kFrameCountDiffers);
            }
            report.identical = true;
            report.note = kIdentical;
            return report;
        }
        if (k + i == src.size()) {
            report.framesChecked = static_cast<int64_t>(i);
            return differs(kDifferent);
        }
        if (out[i] != src[k + i]) {
            report.framesChecked = static_cast<int64_t>(i + 1);
            report.firstMismatchFrame = static_cast<int64_t>(i);
            return differs(kDifferent);
        }
    }
}

void setBeforeEndCheck(std::function<void()> hook)
{
    beforeEndCheckHook() = std::move(hook);
}

} // namespace Verify
