// The trimmer and the pixel verification start at the keyframe that
// findKeyframeAtOrBefore names; the timeline snaps to the probe's keyframe
// list. Both must name the same keyframe for every time, or a cut starts on
// another frame than the one the user saw.
#include "engine/Probe.h"
#include "media/KeyframeSeek.h"
#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MediaTime.h"
#include "media/MovieAsset.h"
#include "support/Fixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(KeyframeSeek, NamesTheKeyframeTheProbeListsBeforeEachTime)
{
    // Open GOPs, HEVC and movie fragments put keyframes that show late among
    // samples that show early; the pre-roll clip has a keyframe before 0.
    for (const char* clip : {"opengop.mp4", "hevc10.mov", "fragmented.mp4", "preroll.mp4", "h264_aac.mp4",
             "mpeg4.m4v", "prores.mov", "h264.mts"}) {
        SCOPED_TRACE(clip);
        const std::string path = testsupport::fixture(clip);
        media::MovieAsset::Opened asset = media::MovieAsset::open(path);
        ASSERT_TRUE(asset);
        const std::vector<media::MovieTrack> videos = asset.asset->tracks(media::TrackKind::video);
        ASSERT_FALSE(videos.empty());
        const std::vector<double> keys = Probe::syncSamples(videos.front());
        ASSERT_GE(keys.size(), 3u);

        media::OpenResult opened = media::openInput(path);
        ASSERT_TRUE(opened);
        AVFormatContext* input = opened.context.get();
        ASSERT_TRUE(media::prepareStreams(input));
        AVStream* stream = media::firstVideoStream(input);
        ASSERT_NE(stream, nullptr);
        const double halfFrame = 0.5 / av_q2d(stream->avg_frame_rate);

        for (const double key : keys) {
            for (const double time : {key - halfFrame, key, key + halfFrame}) {
                if (time < 0)
                    continue;
                // The latest keyframe at or before the time; the first when none is.
                double expected = keys.front();
                for (const double other : keys)
                    expected = other <= time ? other : expected;
                const auto found = media::findKeyframeAtOrBefore(input, stream, media::toStreamTime(time, input, stream));
                ASSERT_TRUE(found) << "at " << time;
                // The probe lists a keyframe before the start as 0.
                const double shown = std::max(0.0, media::toSeconds(found->pts, input, stream));
                EXPECT_NEAR(shown, expected, 1e-6) << "at " << time;
            }
        }
    }
}

} // namespace
