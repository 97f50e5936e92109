// Pixel verification of exports against their source: the three verdicts,
// an output that opens after the range's first frame, and outputs whose end
// lies just after a keyframe that is no IDR.
#include "FirstFrameTime.h"
#include "LosslessFrames.h"
#include "engine/Trimmer.h"
#include "engine/Verify.h"
#include "support/Commands.h"
#include "support/Fixtures.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

namespace {

namespace fs = std::filesystem;

const std::string kIdentical = "逐像素一致，编码数据未被重新生成";
const std::string kDifferent = "存在像素差异";
const std::string kNotFound = "无法在源文件中定位到输出的首帧";

constexpr double kFrame = 0.04;  // h264_aac.mp4 runs at 25 fps
constexpr double kKeyframe = 0.96; // and has a keyframe every 12 frames

struct VerifyCase {
    const char* name;
    double cutStart;  // where the output was cut (frames after the keyframe)
    double from;      // where the comparison is told the output starts
    bool identical;
    int64_t framesChecked;
    std::optional<int64_t> firstMismatch;
    std::string note;
};

TEST(Verify, TrimmedOutputsAgainstTheirSource)
{
    const std::string source = testsupport::fixture("h264_aac.mp4");
    const fs::path folder = testsupport::freshFolder("verify");
    const VerifyCase cases[] = {
        {"cut at a keyframe", kKeyframe, kKeyframe, true, 3, std::nullopt, kIdentical},
        // The edit list hides the pre-roll from the keyframe: the first frame
        // shown is the requested one.
        {"cut two frames after a keyframe", kKeyframe + 2 * kFrame, kKeyframe + 2 * kFrame, true, 3, std::nullopt, kIdentical},
        // A range's first frame starts at or after its start: the frame
        // shown at a start within a frame is not the output's.
        {"cut within a frame", kKeyframe + 2.5 * kFrame, kKeyframe + 2.5 * kFrame, true, 3, std::nullopt, kIdentical},
        // An output that opens on a later frame has lost frames of the range.
        {"first frame two frames after from", kKeyframe + 2 * kFrame, kKeyframe, false, 1, 0, kDifferent},
        {"first frame one frame after a start within a frame", kKeyframe + 3 * kFrame, kKeyframe + 1.5 * kFrame, false,
            1, 0, kDifferent},
        {"first frame before from", kKeyframe, kKeyframe + 2 * kFrame, false, 0, std::nullopt, kNotFound},
    };
    for (const VerifyCase& c : cases) {
        const fs::path output = folder / "cut.mp4";
        Trimmer::trim(source, output, c.cutStart, c.cutStart + 1);
        const VerifyReport report = Verify::compare(source, output, c.from, 3);
        EXPECT_EQ(report.identical, c.identical) << c.name;
        EXPECT_EQ(report.framesChecked, c.framesChecked) << c.name;
        EXPECT_EQ(report.firstMismatchFrame, c.firstMismatch) << c.name;
        EXPECT_EQ(report.note, c.note) << c.name;
        EXPECT_EQ(report.sourceCodec, "H.264 320x240");
        EXPECT_EQ(report.outputCodec, "H.264 320x240");
        EXPECT_TRUE(report.paramMatch);
    }
}

TEST(Verify, ReencodedAndAlteredOutputs)
{
    const std::string source = testsupport::fixture("h264_aac.mp4");

    // Lossless re-encode with its second frame painted over.
    const VerifyReport altered = Verify::compare(source, testsupport::fixture("altered.mp4"), kKeyframe, 3);
    EXPECT_FALSE(altered.identical);
    EXPECT_EQ(altered.framesChecked, 2);
    EXPECT_EQ(altered.firstMismatchFrame, 1);
    EXPECT_EQ(altered.note, kDifferent);

    // Lossy re-encode with another codec: no frame matches.
    const VerifyReport reencoded = Verify::compare(source, testsupport::fixture("reencoded.mp4"), kKeyframe, 3);
    EXPECT_FALSE(reencoded.identical);
    EXPECT_EQ(reencoded.framesChecked, 0);
    EXPECT_FALSE(reencoded.firstMismatchFrame.has_value());
    EXPECT_EQ(reencoded.note, kNotFound);
    EXPECT_EQ(reencoded.outputCodec, "MPEG-4 320x240");
    EXPECT_FALSE(reencoded.paramMatch);
}

TEST(Verify, EveryClipKindVerifiesAfterACut)
{
    const fs::path folder = testsupport::freshFolder("kinds");
    const std::pair<const char*, const char*> clips[] = {
        {"hevc10.mov", "HEVC 320x240"}, {"prores.mov", "ProRes 422 320x240"}, {"mpeg4.m4v", "MPEG-4 320x240"},
        {"h264.m2ts", "H.264 320x240"}, {"ntsc.mp4", "H.264 320x240"},
    };
    for (const auto& [clip, description] : clips) {
        const std::string source = testsupport::fixture(clip);
        const fs::path output = folder / (std::string(clip) + ".mov");
        Trimmer::trim(source, output, 0.5, 0.9);
        const VerifyReport report = Verify::compare(source, output, 0.5);
        EXPECT_TRUE(report.identical) << clip << ": " << report.note;
        EXPECT_EQ(report.framesChecked, 5) << clip;
        EXPECT_EQ(report.sourceCodec, description) << clip;
        EXPECT_TRUE(report.paramMatch) << clip;
    }
}

// Only frames that differ fail the check. What cannot be read (a source
// moved or removed after a complete copy, an output that is gone) leaves the
// check undone, with its reason; an output without the source's pictures is
// a real mismatch.
TEST(Verify, WhatCannotBeReadIsNotVerified)
{
    const fs::path folder = testsupport::freshFolder("unreadable");
    const std::string fixture = testsupport::fixture("h264_aac.mp4");
    struct Case {
        const char* name;
        std::function<void(const fs::path& source, const fs::path& output)> change;
        std::optional<std::string> reason; // none: checked, and a mismatch
    };
    const Case cases[] = {
        {"source removed", [](const fs::path& source, const fs::path&) { fs::remove(source); }, "找不到源文件"},
        {"source renamed", [](const fs::path& source, const fs::path&) { fs::rename(source, source.string() + ".old"); },
            "找不到源文件"},
        {"source replaced by text",
            [](const fs::path& source, const fs::path&) { std::ofstream(source) << "no longer a movie\n"; },
            "源文件的画面无法解码"},
        {"output removed", [](const fs::path&, const fs::path& output) { fs::remove(output); }, "找不到导出的文件"},
        {"output without pictures",
            [](const fs::path&, const fs::path& output) { fs::copy_file(testsupport::fixture("audio.m4a"), output, fs::copy_options::overwrite_existing); },
            std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = folder / "clip.mp4";
        const fs::path output = folder / "cut.mp4";
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(fixture, source);
        Trimmer::trim(source, output, kKeyframe, kKeyframe + 1);
        c.change(source, output);
        const VerifyReport report = Verify::compare(source, output, kKeyframe, 3);
        EXPECT_FALSE(report.identical);
        EXPECT_EQ(report.framesChecked, 0);
        EXPECT_EQ(report.unverifiedReason, c.reason);
        EXPECT_EQ(report.checked(), !c.reason.has_value());
        EXPECT_EQ(report.note, c.reason ? "未校验：" + *c.reason : kNotFound);
    }
}

// recovery.mp4 has a keyframe every 7 frames at 25 fps, each after the
// first an I-frame that is no IDR whose next picture in decode order shows
// after it. FFmpeg's decoder, started at such a keyframe, drops the pictures
// it decoded before the keyframe was shown when they are still waiting at
// the end. The end check decodes the output from a keyframe near its end:
// exact outputs must pass, whoever made them, and outputs that lost or
// gained a last frame fail.
TEST(Verify, EndsJustAfterAKeyframeThatIsNoIdr)
{
    const std::string source = testsupport::fixture("recovery.mp4");
    const fs::path folder = testsupport::freshFolder("recovery-verify");
    constexpr double keyframe = 14 * kFrame;

    struct Case {
        const char* name;
        // The output: our trim of [cutStart, cutEnd), or, where
        // `copiedPictures` is set, that many pictures in decode order that
        // the ffmpeg tool copies from the keyframe at or before `cutStart`.
        double cutStart, cutEnd;
        int copiedPictures;
        double from, to; // the range it is checked against
        bool identical;
        std::string note;
    };
    const std::string endDiffers = "输出的末帧与源文件在出点前的最后一帧不一致";
    // In decode order the file holds frames 0 to 13 in its first 14 pictures,
    // then the keyframe 14, 16 and 15.
    const Case cases[] = {
        {"exact, ending three frames after the keyframe", keyframe - 4 * kFrame, keyframe + 3 * kFrame, 0,
            keyframe - 4 * kFrame, keyframe + 3 * kFrame, true, kIdentical},
        {"exact, three frames from the keyframe", keyframe, keyframe + 3 * kFrame, 0, keyframe, keyframe + 3 * kFrame,
            true, kIdentical},
        {"exact, one frame two after the keyframe", keyframe + 2 * kFrame, keyframe + 3 * kFrame, 0,
            keyframe + 2 * kFrame, keyframe + 3 * kFrame, true, kIdentical},
        {"exact, copied by the ffmpeg tool from the file's start", 0, 0, 17, 0, keyframe + 3 * kFrame, true, kIdentical},
        // What `ffmpeg -ss` makes of three frames from the keyframe: a copy
        // that starts at the keyframe itself, whose third frame does not show.
        {"copied by the ffmpeg tool from the keyframe itself", keyframe, 0, 3, keyframe, keyframe + 3 * kFrame, false,
            endDiffers},
        {"copied by the ffmpeg tool from the file's start, two frames short", 0, 0, 15, 0, keyframe + 3 * kFrame, false,
            endDiffers},
        {"a frame short of the range", keyframe, keyframe + 2 * kFrame, 0, keyframe, keyframe + 3 * kFrame, false,
            endDiffers},
        {"a frame past the range", keyframe, keyframe + 4 * kFrame, 0, keyframe, keyframe + 3 * kFrame, false,
            endDiffers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = folder / "cut.mp4";
        if (c.copiedPictures == 0) {
            Trimmer::trim(source, output, c.cutStart, c.cutEnd);
        } else {
            const testsupport::CommandResult copied = testsupport::run("ffmpeg",
                {"-v", "error", "-nostdin", "-y", "-ss", QString::number(c.cutStart), "-i",
                    QString::fromStdString(source), "-map", "0:v", "-frames:v", QString::number(c.copiedPictures), "-c",
                    "copy", QString::fromStdString(output.string())});
            ASSERT_EQ(copied.exitCode, 0) << copied.err.toStdString();
        }
        const VerifyReport report = Verify::compare(source, output, c.from, 3, c.to);
        EXPECT_EQ(report.identical, c.identical);
        EXPECT_EQ(report.note, c.note);
    }
}

// Outputs with the range's first and last frames and one frame fewer or more
// between them, from a plain H.264 source with IDR keyframes: only the count
// of the frames tells them from the exact one.
TEST(Verify, AFrameLostOrAddedInTheMiddle)
{
    const std::string source = testsupport::fixture("h264_aac.mp4");
    const fs::path folder = testsupport::freshFolder("middle-frames");
    const double first = enginetest::firstFrameTime(source);
    constexpr int in = 24; // the keyframe at 0.96 s, and ten frames
    constexpr int out = 34;
    const std::string countDiffers = "输出的帧数与源文件在入点和出点之间的帧数不一致";
    const std::tuple<const char*, enginetest::Middle, std::string> cases[] = {
        {"every frame, re-encoded losslessly", enginetest::Middle::kept, kIdentical},
        {"a middle frame dropped", enginetest::Middle::oneDropped, countDiffers},
        {"a middle frame shown twice", enginetest::Middle::oneRepeated, countDiffers},
    };
    for (const auto& [name, middle, note] : cases) {
        SCOPED_TRACE(name);
        const fs::path output = folder / "frames.mp4";
        enginetest::writeLosslessFrames(source, output, in, out, middle);
        const VerifyReport report
            = Verify::compare(source, output, first + in * kFrame, 3, first + out * kFrame);
        EXPECT_EQ(report.identical, middle == enginetest::Middle::kept);
        EXPECT_EQ(report.note, note);
        EXPECT_TRUE(report.checked());
    }
}

TEST(Verify, DigestsFromTheStart)
{
    const std::string source = testsupport::fixture("h264_aac.mp4");
    // A negative start reads the source from its beginning, as 0 does.
    EXPECT_EQ(Verify::decodedDigests(source, -3, 2), Verify::decodedDigests(source, 0, 2));
    EXPECT_EQ(Verify::decodedDigests(source, 0, 2).size(), 2u);
    EXPECT_EQ(Verify::decodedDigests(source, 0, 2).front().size(), 64u);
}

} // namespace
