/*
 * Checks the pure calculations behind waveforms and film strips, with emphasis on durations that
 * are zero, negative or not finite.
 */
#include "model/SourceVisuals.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace sourcevisuals;

// The count is 40 peaks a second, cut down to a whole number and kept within 320 and 20,000:
// 100.99 s gives 4039.6, so 4039. NaN and infinity get the minimum, not the maximum.
TEST(SourceVisuals, WaveformPeakCountIsClamped)
{
    const struct {
        double seconds;
        int count;
    } cases[] = {
        {5, 320},  {8, 320},      {8.0249, 320}, {10, 400},    {100.99, 4039},
        {600, 20'000}, {500, 20'000}, {0, 320},      {-5, 320},    {NAN, 320},
        {INFINITY, 320},
    };
    for (const auto& row : cases)
        EXPECT_EQ(waveformPeakCount(row.seconds), row.count) << row.seconds;
}

// Three groups of 12 times cover the whole clip, half of it and a quarter, each time at the middle
// of its cell. For 60 s and start 50, the half window is 30 s long and must begin by 30, the
// quarter window by 45.
TEST(SourceVisuals, PrefetchWindowsStayInsideTheClip)
{
    const struct {
        double duration;
        double start;
        double halfStart;
        double quarterStart;
    } cases[] = {
        {60, 50, 30, 45},  // both windows pushed back to end at the clip's end
        {60, 10, 10, 10},
        {60, 0, 0, 0},
        {60, -4, 0, 0},
        {8, 100, 4, 6},
    };
    for (const auto& row : cases) {
        const QList<double> times = filmStripPrefetchTimes(row.duration, row.start);
        ASSERT_EQ(times.size(), 36);
        for (int i = 0; i < 12; ++i) {
            EXPECT_DOUBLE_EQ(times[i], (i + 0.5) * row.duration / 12);
            EXPECT_DOUBLE_EQ(times[12 + i], row.halfStart + (i + 0.5) * row.duration / 2 / 12);
            EXPECT_DOUBLE_EQ(times[24 + i], row.quarterStart + (i + 0.5) * row.duration / 4 / 12);
        }
    }
    for (double duration : {0.0, -1.0, double(NAN), double(INFINITY)})
        EXPECT_TRUE(filmStripPrefetchTimes(duration, 0).isEmpty()) << duration;
}

// Values outside 0 to 1 are clipped, not rescaled, so 0.5 stays 0.5 beside 1.7.
TEST(SourceVisuals, NormalizedPeaksAreLimited)
{
    EXPECT_EQ(normalizedPeaks({-0.2, 0.0, 0.5, 1.0, 1.7}), (QList<double>{0.0, 0.0, 0.5, 1.0, 1.0}));
    EXPECT_TRUE(normalizedPeaks({}).isEmpty());
}

} // namespace
