// A transport stream read without the codec parsers must give the very movie
// the parser path gives: every packet of every stream with the same bytes,
// times, length and key flag, and so the same frames as the source's range.
// A file that breaks what that reading assumes is copied with the parsers.
#include "FirstFrameTime.h"
#include "engine/Trimmer.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MediaTime.h"
#include "media/TransportPackets.h"
#include "support/Commands.h"
#include "support/Fixtures.h"
#include "support/ShownFrames.h"

#include <QFile>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every packet of the movie (per stream: bytes, pts, dts, duration, key
// flag) and each stream's tag and decoder configuration.
QByteArray packetsOf(const fs::path& path)
{
    const testsupport::CommandResult result = testsupport::run("ffprobe",
        {"-v", "error", "-show_data_hash", "MD5", "-show_entries",
            "packet=stream_index,pts,dts,duration,flags,data_hash:stream=index,codec_tag_string,extradata_hash", "-of",
            "csv=p=0", QString::fromStdString(path.string())});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return result.out;
}

using enginetest::firstFrameTime;
using testsupport::shownFrames;

// What ffprobe and a full decode of the movie complain about.
std::string warningsAbout(const fs::path& path)
{
    const QString name = QString::fromStdString(path.string());
    const testsupport::CommandResult probe = testsupport::run("ffprobe", {"-v", "warning", name});
    const testsupport::CommandResult decode =
        testsupport::run("ffmpeg", {"-v", "warning", "-nostdin", "-i", name, "-f", "null", "-"});
    return (probe.err + decode.err).toStdString();
}

// Every reader takes the parser path while one lives.
struct ParsersOnly {
    ParsersOnly() { media::TransportPackets::setAllowed(false); }
    ~ParsersOnly() { media::TransportPackets::setAllowed(true); }
};

// What is checked beyond the packets being the parser path's: the frames
// shown are the source's range, and ffprobe and ffmpeg say nothing about the
// output. A cut into an open GOP keeps hidden pre-roll frames whose
// references lie before the cut, which ffmpeg's decoder complains about (as
// it does about the parser path's movie); across a clock restart ffmpeg's own
// decode of the source is no measure (the carried-on clock is checked on its
// own elsewhere).
enum class Beyond { framesAndSilence, frames, nothing };

struct Expected {
    bool withoutParsers = true;
    std::string refusal; // why the parsers were needed after all
};

// Trims the range both ways and checks that the two movies are one, and that
// it shows exactly the source's frames of the range.
void expectSameMovieBothWays(const fs::path& source, const std::string& extension, double in, double out, int rateNum,
    int rateDen, const Expected& expected, Beyond beyond = Beyond::framesAndSilence)
{
    const double first = firstFrameTime(source);
    const fs::path folder = testsupport::freshFolder("transport");
    const fs::path direct = folder / ("direct." + extension);
    const fs::path parsed = folder / ("parsed." + extension);
    const TrimResult result = Trimmer::trim(source, direct, first + in, first + out);
    EXPECT_EQ(result.readWithoutParsers, expected.withoutParsers) << result.parsersNeeded;
    EXPECT_EQ(result.parsersNeeded, expected.refusal);
    {
        ParsersOnly parsers;
        const TrimResult reference = Trimmer::trim(source, parsed, first + in, first + out);
        EXPECT_FALSE(reference.readWithoutParsers);
    }
    const QByteArray packets = packetsOf(direct);
    EXPECT_GT(packets.count('\n'), 2);
    EXPECT_EQ(packets.toStdString(), packetsOf(parsed).toStdString());

    if (beyond == Beyond::nothing)
        return;
    const std::vector<std::string> all = shownFrames(source);
    const auto frameAt = [&](double seconds) {
        return std::min(static_cast<int>(std::ceil(seconds * rateNum / rateDen - 1e-6)), static_cast<int>(all.size()));
    };
    const std::vector<std::string> range(all.begin() + frameAt(in), all.begin() + frameAt(out));
    EXPECT_EQ(shownFrames(direct), range);
    if (beyond == Beyond::framesAndSilence) {
        EXPECT_EQ(warningsAbout(direct), "");
    }
}

struct ReadCase {
    const char* name;
    const char* source;
    int rateNum;
    int rateDen;
    const char* extension;
    double in; // seconds after the first frame
    double out;
    Beyond beyond = Beyond::framesAndSilence;
};

void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.source << " [" << c.in << ", " << c.out << ") to ." << c.extension;
}

constexpr double onGrid(int frame, int rateNum, int rateDen = 1)
{
    return static_cast<double>(frame) * rateDen / rateNum;
}

class TransportRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TransportRead, GivesTheParserPathsMovie)
{
    const ReadCase& c = GetParam();
    expectSameMovieBothWays(
        testsupport::fixture(c.source), c.extension, c.in, c.out, c.rateNum, c.rateDen, {}, c.beyond);
}

// h264: GOP 12, B-frames in pairs, 25 fps; hevc10: GOP 25, three B-frames,
// 50 fps; ntsc-two-audio: GOP 15 at 29.97 with AAC at 48 and 44.1 kHz, several
// ADTS frames to a PES; opengop: I-frames that are keyframes by their
// recovery-point SEI; bigframes: pictures the demuxer hands over in pieces;
// restart: a clock that starts again at 2 s, read through the carried-on
// clock on both paths.
INSTANTIATE_TEST_SUITE_P(Clips, TransportRead,
    ::testing::Values(ReadCase{"H264OffKeyframes", "h264.mts", 25, 1, "mp4", onGrid(14, 25), onGrid(50, 25)},
        ReadCase{"H264M2tsOnKeyframesToMov", "h264.m2ts", 25, 1, "mov", onGrid(12, 25), onGrid(36, 25)},
        ReadCase{"H264WholeClip", "h264.mts", 25, 1, "mp4", 0, 3.0},
        ReadCase{"Hevc10Bit50", "hevc10.ts", 50, 1, "mp4", onGrid(13, 50), onGrid(120, 50)},
        ReadCase{"Hevc10BitLastFrameToMov", "hevc10.ts", 50, 1, "mov", onGrid(149, 50), 3.0},
        ReadCase{"NtscTwoAudioWholeClipToMov", "ntsc-two-audio.ts", 30000, 1001, "mov", 0, onGrid(90, 30000, 1001)},
        ReadCase{"NtscTwoAudioOffKeyframes", "ntsc-two-audio.ts", 30000, 1001, "mp4", onGrid(17, 30000, 1001),
            onGrid(71, 30000, 1001)},
        ReadCase{"OpenGopOffKeyframes", "opengop.ts", 25, 1, "mp4", onGrid(15, 25), onGrid(61, 25), Beyond::frames},
        ReadCase{"PicturesInPieces", "bigframes.ts", 25, 1, "mp4", onGrid(3, 25), onGrid(22, 25)},
        ReadCase{"ClockRestart", "restart.ts", 25, 1, "mp4", 1.0, 4.0, Beyond::nothing}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// A copy of a transport stream with one video PES changed by `change`, which
// gets the bytes of a TS packet that starts a PES and the offset of its payload.
template <typename Change>
fs::path alteredCopy(const fs::path& source, const std::string& name, int pesNumber, Change change)
{
    QFile in(QString::fromStdString(source.string()));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    int seen = 0;
    bool changed = false;
    for (qsizetype at = 0; at + 188 <= bytes.size() && !changed; at += 188) {
        uint8_t* packet = data + at;
        const int pid = ((packet[1] & 0x1f) << 8) | packet[2];
        const bool unitStart = (packet[1] & 0x40) != 0;
        if (packet[0] != 0x47 || pid != 0x100 || !unitStart)
            continue;
        const int control = (packet[3] >> 4) & 3;
        const int payload = 4 + ((control & 2) != 0 ? 1 + packet[4] : 0);
        if (++seen >= pesNumber)
            changed = change(packet, payload);
    }
    EXPECT_TRUE(changed) << "no PES to change in " << source;
    const fs::path copy = testsupport::freshFolder("altered") / name;
    QFile out(QString::fromStdString(copy.string()));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return copy;
}

// A picture's PES loses its times: their bytes become stuffing.
bool dropTimes(uint8_t* packet, int payload)
{
    uint8_t* pes = packet + payload;
    const int timeBytes = (pes[7] & 0xC0) == 0xC0 ? 10 : (pes[7] & 0xC0) == 0x80 ? 5 : 0;
    if (timeBytes == 0)
        return false;
    pes[7] &= 0x3F;
    std::fill(pes + 9, pes + 9 + timeBytes, 0xFF);
    return true;
}

// A PES header goes (into adaptation-field stuffing), so that its picture
// joins the PES before: two pictures in one PES.
bool joinWithThePesBefore(uint8_t* packet, int payload)
{
    int header = 9 + packet[payload + 8];
    packet[1] &= static_cast<uint8_t>(~0x40);
    if (((packet[3] >> 4) & 2) != 0) {
        packet[4] = static_cast<uint8_t>(packet[4] + header);
    } else {
        packet[3] |= 0x20;
        packet[4] = static_cast<uint8_t>(header - 1);
        packet[5] = 0;
        payload = 6;
        header -= 2;
    }
    std::fill(packet + payload, packet + payload + header, 0xFF);
    return true;
}

TEST(TransportRead, APictureWithoutATimeIsCopiedWithTheParsers)
{
    const fs::path source = alteredCopy(testsupport::fixture("h264.mts"), "untimed.mts", 30, dropTimes);
    expectSameMovieBothWays(source, "mp4", onGrid(14, 25), onGrid(60, 25), 25, 1, {false, "picture without a time"});
}

TEST(TransportRead, TwoPicturesInOnePesAreCopiedWithTheParsers)
{
    const fs::path source = alteredCopy(testsupport::fixture("h264.mts"), "joined.mts", 30, joinWithThePesBefore);
    expectSameMovieBothWays(
        source, "mov", onGrid(14, 25), onGrid(60, 25), 25, 1, {false, "packet does not hold exactly one picture"});
}

} // namespace
