// The scan of a whole transport stream (keyframes, clock restarts, rates)
// reads without the codec parsers where the file allows, and finds exactly
// what the parser path finds.
#include "media/MediaInput.h"
#include "media/MovieScans.h"
#include "media/MediaDecoding.h"
#include "media/TransportPackets.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// Everything the scan found, as text that a failed comparison shows.
std::string scanned(const std::string& path, bool withoutParsers)
{
    media::TransportPackets::setAllowed(withoutParsers);
    media::OpenResult opened = media::openInput(path);
    EXPECT_TRUE(opened && media::prepareStreams(opened.context.get())) << path;
    const media::SystemStreamScan scan = media::scanSystemStream(opened.context.get());
    media::TransportPackets::setAllowed(true);
    EXPECT_EQ(scan.readWithoutParsers, withoutParsers) << path;
    std::ostringstream text;
    text << "restarts " << scan.restarts << " complete " << scan.complete << "\n";
    for (const auto& [index, stream] : scan.streams) {
        text << "stream " << index << ": packets " << stream.packets << " bytes " << stream.bytes << " dts "
             << stream.firstDts << ".." << stream.lastDts << " step " << stream.minDtsStep << " end "
             << stream.endTimestamp << "\n";
        for (const auto& key : stream.keyframes)
            text << "  key " << key.ordinal << " at " << key.timestamp << " pos " << key.pos << " shift " << key.shift << "\n";
    }
    return text.str();
}

class TransportScan : public ::testing::TestWithParam<const char*> {};

TEST_P(TransportScan, FindsWhatTheParsersFind)
{
    const std::string path = testsupport::fixture(GetParam());
    EXPECT_EQ(scanned(path, true), scanned(path, false));
}

INSTANTIATE_TEST_SUITE_P(Clips, TransportScan,
    ::testing::Values("h264.mts", "h264.m2ts", "hevc10.ts", "hevc50.ts", "ntsc-two-audio.ts", "opengop.ts", "bigframes.ts",
        "restart.ts", "jump.ts"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        std::string name = info.param;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

} // namespace
