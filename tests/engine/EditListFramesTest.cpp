// Edit lists that decide which frames a movie shows, checked frame by frame
// against the ffmpeg tool's decoding of the source (which honours them):
// a track shown in pieces is refused rather than cut wrong, and an edit that
// ends before the last sample, or runs past it, ends the movie where the
// source's frames end.
#include "FirstFrameTime.h"
#include "OtherWay.h"
#include "engine/EditPieces.h"
#include "engine/Probe.h"
#include "engine/TarnellError.h"
#include "engine/Trimmer.h"
#include "engine/EngineRecords.h"
#include "support/Commands.h"
#include "support/Fixtures.h"
#include "support/ShownFrames.h"

#include <QStringList>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using enginetest::OtherWay;
using testsupport::shownFrames;

// Makes a clip with the ffmpeg tool into the test's own folder, once per process.
fs::path made(const std::string& name, const QStringList& arguments)
{
    static std::map<std::string, fs::path> clips;
    if (const auto found = clips.find(name); found != clips.end())
        return found->second;
    const fs::path path = testsupport::freshFolder("edit-lists") / name;
    const testsupport::CommandResult result = testsupport::run("ffmpeg",
        QStringList{"-v", "error", "-nostdin", "-y"} + arguments + QStringList{QString::fromStdString(path.string())});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    clips.emplace(name, path);
    return path;
}

std::vector<std::string> sourceFrames(const fs::path& path)
{
    static std::map<fs::path, std::vector<std::string>> decoded;
    auto found = decoded.find(path);
    if (found == decoded.end())
        found = decoded.emplace(path, shownFrames(path)).first;
    return found->second;
}

// --- Writing an edit list of our own into a small movie ---------------------

uint32_t readBig(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void writeBig(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * (3 - i)));
}

// One edit in the movie's and the media's ticks; a media time of -1 is empty.
struct Edit {
    uint32_t duration;
    int32_t mediaTime;
};

// Replaces the edit list of the movie's `trackNumber`th track with `edits`.
// The movie's header must come last (ffmpeg's mov muxer puts it there), so
// that no chunk offset moves when its boxes grow.
void rewriteEdits(const fs::path& path, int trackNumber, const std::vector<Edit>& edits)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The chain of boxes from moov down to elst, by where each starts.
    std::vector<size_t> chain;
    auto find = [&](size_t from, size_t to, const char* type, int skip) -> size_t {
        for (size_t at = from; at + 8 <= to; at += readBig(bytes, at)) {
            if (readBig(bytes, at) < 8)
                break;
            if (std::memcmp(bytes.data() + at + 4, type, 4) == 0 && skip-- == 0)
                return at;
        }
        ADD_FAILURE() << "no " << type << " box in " << path;
        return std::string::npos;
    };
    const size_t moov = find(0, bytes.size(), "moov", 0);
    ASSERT_NE(moov, std::string::npos);
    ASSERT_EQ(moov + readBig(bytes, moov), bytes.size()) << "the movie's header must come last";
    const size_t trak = find(moov + 8, moov + readBig(bytes, moov), "trak", trackNumber);
    ASSERT_NE(trak, std::string::npos);
    const size_t edts = find(trak + 8, trak + readBig(bytes, trak), "edts", 0);
    ASSERT_NE(edts, std::string::npos);
    const size_t elst = find(edts + 8, edts + readBig(bytes, edts), "elst", 0);
    ASSERT_NE(elst, std::string::npos);
    ASSERT_EQ(bytes[elst + 8], 0) << "a version 0 edit list";
    chain = {moov, trak, edts, elst};

    std::string list(16, '\0');
    std::memcpy(list.data() + 4, "elst", 4);
    writeBig(list, 12, static_cast<uint32_t>(edits.size()));
    for (const Edit& edit : edits) {
        std::string entry(12, '\0');
        writeBig(entry, 0, edit.duration);
        writeBig(entry, 4, static_cast<uint32_t>(edit.mediaTime));
        writeBig(entry, 8, 0x00010000);
        list += entry;
    }
    writeBig(list, 0, static_cast<uint32_t>(list.size()));
    const uint32_t oldSize = readBig(bytes, elst);
    const auto growth = static_cast<int64_t>(list.size()) - oldSize;
    bytes.replace(elst, oldSize, list);
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        writeBig(bytes, chain[i], static_cast<uint32_t>(readBig(bytes, chain[i]) + growth));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
}

// --- Tracks shown in pieces -------------------------------------------------

// 5 s at 25 fps, a keyframe each second, B-frames, sound; everything starts 1 s
// late, so each track's edit list holds an empty edit and one that shows media
// (video: movie ticks of 1/1000 s, media ticks of 1/12800 s, the first frame
// shown 1024 ticks in; sound: 1/48000 s).
fs::path lateClip(const std::string& name)
{
    return made(name,
        {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=5", "-f", "lavfi", "-i",
            "sine=sample_rate=48000:duration=5", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25",
            "-keyint_min", "25", "-sc_threshold", "0", "-bf", "2", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le",
            "-output_ts_offset", "1", "-f", "mov"});
}

struct PiecesCase {
    const char* name;
    int track; // 0: the picture, 1: the sound
    std::vector<Edit> edits;
};

void PrintTo(const PiecesCase& c, std::ostream* out)
{
    *out << c.name;
}

class TrackInPieces : public ::testing::TestWithParam<PiecesCase> {};

// Refused at import with words that say why, and by either writer: such a
// movie never gives frames it does not show.
TEST_P(TrackInPieces, IsRefusedAtImportAndExport)
{
    const PiecesCase& c = GetParam();
    const fs::path source = lateClip(std::string(c.name) + ".mov");
    rewriteEdits(source, c.track, c.edits);
    ASSERT_TRUE(showsMediaInPieces(source));
    try {
        Probe::info(source.string());
        ADD_FAILURE() << "the probe took a movie shown in pieces";
    } catch (const TarnellError& error) {
        EXPECT_EQ(error.kind(), TarnellError::Kind::cannotCreateReader);
        EXPECT_NE(error.payload().find("several pieces"), std::string::npos) << error.description();
    }
    const fs::path folder = testsupport::freshFolder("pieces");
    for (const bool muxer : {false, true}) {
        SCOPED_TRACE(muxer ? "muxer" : "own writer");
        const OtherWay way(muxer);
        for (const char* extension : {"mp4", "mov"}) {
            const fs::path output = folder / (std::string("cut") + (muxer ? "-muxer." : ".") + extension);
            try {
                Trimmer::trim(source, output, 1.96, 2.08);
                ADD_FAILURE() << "a movie shown in pieces was cut";
            } catch (const TarnellError& error) {
                EXPECT_EQ(error.description(), std::string("导出失败：") + kMediaInPieces);
            }
            EXPECT_FALSE(fs::exists(output));
        }
    }
}

// Media 0-2 s, then 3.2-5 s (a piece that starts within a GOP); an empty
// second between two pieces; the first two seconds twice; the sound in two.
INSTANTIATE_TEST_SUITE_P(Edits, TrackInPieces,
    ::testing::Values(PiecesCase{"TwoPieces", 0, {{2000, 1024}, {1800, 1024 + 41 * 1024}}},
        PiecesCase{"EmptyEditBetween", 0, {{2000, 1024}, {1000, -1}, {2000, 1024 + 75 * 512}}},
        PiecesCase{"RepeatedRange", 0, {{2000, 1024}, {2000, 1024}}},
        PiecesCase{"LeadingEmptyThenTwoPieces", 0, {{1000, -1}, {2000, 1024}, {2000, 1024 + 75 * 512}}},
        PiecesCase{"SoundInTwoPieces", 1, {{1000, -1}, {2000, 0}, {2000, 144000}}}),
    [](const ::testing::TestParamInfo<PiecesCase>& info) { return std::string(info.param.name); });

// A leading empty edit and a single edit are one piece and keep being cut
// frame for frame, by either writer.
TEST(TrackInOnePiece, IsCutFrameForFrame)
{
    const fs::path late = lateClip("late.mov");
    const fs::path single = lateClip("single.mov");
    rewriteEdits(single, 0, {{5000, 1024}});
    const fs::path folder = testsupport::freshFolder("one-piece");
    for (const fs::path& source : {late, single}) {
        SCOPED_TRACE(source.filename().string());
        ASSERT_FALSE(showsMediaInPieces(source));
        const double first = enginetest::firstFrameTime(source.string());
        const std::vector<std::string> all = sourceFrames(source);
        ASSERT_EQ(all.size(), 125u);
        for (const bool muxer : {false, true}) {
            const OtherWay way(muxer);
            const fs::path output = folder / (source.stem().string() + (muxer ? "-muxer.mov" : ".mov"));
            Trimmer::trim(source, output, first + 1.96, first + 2.08);
            const std::vector<std::string> expected(all.begin() + 49, all.begin() + 52);
            EXPECT_EQ(shownFrames(output), expected) << (muxer ? "muxer" : "own writer");
        }
    }
}

// --- Where a source's picture ends -----------------------------------------

// 4 s at 25 fps with B-frames and sound: what the two copies below are cut from.
fs::path recording()
{
    return made("recording.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=4", "-f", "lavfi", "-i",
            "sine=sample_rate=48000:duration=4", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-bf", "2",
            "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "mp4"});
}

// Parts of 25, 50 and 25 fps in one variable-rate stream, sound for all 6 s:
// its edit list ends at the last frame's start, hiding it, while the movie
// lasts as long as its sound.
fs::path variableRate()
{
    return made("variable-rate.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=2", "-f", "lavfi", "-i",
            "testsrc2=size=160x90:rate=50:duration=2", "-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=2",
            "-f", "lavfi", "-i", "sine=sample_rate=48000:duration=6", "-filter_complex", "[0][1][2]concat=n=3[v]",
            "-map", "[v]", "-map", "3", "-fps_mode", "vfr", "-c:v", "libx264", "-preset", "ultrafast", "-bf", "2",
            "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "mp4"});
}

// Copied from 1.3 s on for 2 s: the copy starts at the keyframe before, and
// its edit runs 20 ms past its last frame.
fs::path cutLate()
{
    const fs::path from = recording();
    return made("cut-late.mp4", {"-ss", "1.3", "-i", QString::fromStdString(from.string()), "-c", "copy", "-t", "2"});
}

// Copied for 3 s: the last frame, a P-frame, comes 0.12 s after the one before.
fs::path cutShort()
{
    const fs::path from = recording();
    return made("cut-short.mp4", {"-i", QString::fromStdString(from.string()), "-c", "copy", "-t", "3"});
}

struct EndCase {
    const char* name;
    fs::path (*source)();
    double in;
    double out; // negative: the probe's duration
    int firstFrame; // the source's frames the output shows; negative: counted from the end
    int endFrame;   // 0: to the end
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

class PictureEnd : public ::testing::TestWithParam<EndCase> {};

// The output shows the source's frames of the range and no other, by either
// writer, and lasts as long as the probe says the range does.
TEST_P(PictureEnd, ShowsTheFramesTheSourceShows)
{
    const EndCase& c = GetParam();
    const fs::path source = c.source();
    const MediaInfo info = Probe::info(source.string());
    const std::vector<std::string> all = sourceFrames(source);
    const auto count = static_cast<int>(all.size());
    const int first = c.firstFrame < 0 ? count + c.firstFrame : c.firstFrame;
    const int end = c.endFrame <= 0 ? count + c.endFrame : c.endFrame;
    ASSERT_TRUE(0 <= first && first < end && end <= count);
    const std::vector<std::string> expected(all.begin() + first, all.begin() + end);
    const double out = c.out < 0 ? info.duration : c.out;
    const fs::path folder = testsupport::freshFolder("picture-end");
    for (const bool muxer : {false, true}) {
        SCOPED_TRACE(muxer ? "muxer" : "own writer");
        const OtherWay way(muxer);
        const fs::path output = folder / (std::string(c.name) + (muxer ? "-muxer.mp4" : ".mp4"));
        const TrimResult result = Trimmer::trim(source, output, c.in, out);
        const std::vector<std::string> shown = shownFrames(output);
        ASSERT_EQ(shown.size(), expected.size()) << "frames shown";
        EXPECT_EQ(shown, expected);
        if (c.out < 0) {
            // A cut to the end lasts as long as the probe says the source does.
            EXPECT_EQ(std::lround(result.duration * 1000), std::lround((info.duration - c.in) * 1000));
        }
    }
}

// The variable-rate clip shows 199 of its 200 frames. The late copy's last
// frame (2.04 s) ends at 2.08 s, not where its edit does (2.1 s). The short
// copy's range from its last frame but one up to its last shows that one
// frame, and the range that takes the last too shows both.
INSTANTIATE_TEST_SUITE_P(Sources, PictureEnd,
    ::testing::Values(EndCase{"VariableRateWhole", variableRate, 0, -1, 0, 0},
        EndCase{"VariableRateEnd", variableRate, 5.0, -1, -24, 0},
        EndCase{"EditPastTheLastFrame", cutLate, 0, -1, 0, 0},
        EndCase{"LastFrameButOne", cutShort, 3.0, 3.12, -2, -1},
        EndCase{"LastTwoFrames", cutShort, 3.0, 3.16, -2, 0}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// What the probe tells of the same sources: their true lengths.
TEST(PictureEnd, TheProbeTellsWhereTheSourceEnds)
{
    EXPECT_DOUBLE_EQ(Probe::info(variableRate().string()).duration, 6.0); // the sound's
    EXPECT_DOUBLE_EQ(Probe::info(cutLate().string()).duration, 2.08);
    EXPECT_DOUBLE_EQ(Probe::info(cutShort().string()).duration, 3.16);
    EXPECT_DOUBLE_EQ(Probe::info(recording().string()).duration, 4.0);
}

} // namespace
