/*
 * Checks how a video stream gets its four-character tag, first from raw numbers and then from real
 * clips in several containers.
 */
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace {

TEST(MediaStreams, FourCCStringTrimsSpaces)
{
    EXPECT_EQ(media::fourCCString(0x61766331), "avc1");
    // The highest byte is the first character: 64 76 63 20 reads "dvc" plus a space, which is
    // dropped.
    EXPECT_EQ(media::fourCCString(0x64766320), "dvc");
    EXPECT_EQ(media::fourCCString(0x20202020), "");
}

TEST(MediaStreams, VideoTagFromContainerOrCodec)
{
    const std::pair<const char*, const char*> cases[] = {
        {"h264_aac.mp4", "avc1"}, {"hevc10.mov", "hvc1"}, {"prores.mov", "apcn"},
        {"mpeg4.m4v", "mp4v"},    {"h264.mts", "avc1"},   {"h264.m2ts", "avc1"},
    };
    for (const auto& [name, tag] : cases) {
        media::OpenResult opened = media::openInput(testsupport::fixture(name));
        ASSERT_TRUE(opened) << name;
        // For these streams the codec details come from probing packets, so that happens before
        // the tag is asked for.
        if (media::isMpegSystemStream(opened.context.get()))
            avformat_find_stream_info(opened.context.get(), nullptr);
        const AVStream* video = media::firstVideoStream(opened.context.get());
        ASSERT_NE(video, nullptr) << name;
        EXPECT_EQ(media::fourCC(opened.context.get(), video), tag) << name;
    }
}

} // namespace
