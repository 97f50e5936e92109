// The frame grid of a source: the rule or list the probe keeps of where its
// pictures start, and the landing rules on it.
#include "engine/FrameGrid.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int64_t kClock = 90000;

// Picture n at offset + f((n + lead) × ticks per frame) on a 90 kHz clock, f
// rounding to the nearest tick or truncating, as writers do; a lead of frames
// stands for the frames an encoder's delay counts before the first picture.
std::vector<int64_t> steadyTicks(int count, int64_t offset, FrameRate rate, bool truncate, int lead = 0)
{
    std::vector<int64_t> ticks;
    for (int n = 0; n < count; ++n) {
        const double exact = static_cast<double>(n + lead) * kClock * rate.den / rate.num;
        ticks.push_back(offset + static_cast<int64_t>(truncate ? std::floor(exact) : std::round(exact)));
    }
    return ticks;
}

double secondsOf(int64_t ticks)
{
    return static_cast<double>(ticks) * 1 / kClock;
}

// Every picture is where its ticks put it, and each time in a picture's
// half-frame neighbourhood names it; the form kept is the one expected.
TEST(FrameGrid, KeepsEveryPictureWhereItsClockPutsIt)
{
    std::vector<int64_t> irregular{0, 1500, 3000, 6000, 7500, 12000, 13500, 15000};
    std::vector<int64_t> dropped = steadyTicks(50, 1920, FrameRate(25, 1), false);
    dropped.erase(dropped.begin() + 20);
    const struct {
        const char* name;
        std::vector<int64_t> ticks;
        FrameRate rate;
        bool rule;
    } cases[] = {
        {"25 fps, picture 21.3 ms after the sound", steadyTicks(300, 1920, FrameRate(25, 1), false), FrameRate(25, 1), true},
        {"23.976 fps rounded to the clock", steadyTicks(300, 1920, FrameRate(24000, 1001), false),
         FrameRate(24000, 1001), true},
        {"23.976 fps truncated", steadyTicks(300, 1920, FrameRate(24000, 1001), true), FrameRate(24000, 1001), true},
        {"59.94 fps rounded after a frame of delay", steadyTicks(300, 0, FrameRate(60000, 1001), false, 1),
         FrameRate(60000, 1001), true},
        {"23.976 fps rounded after two frames of delay", steadyTicks(300, 1920, FrameRate(24000, 1001), false, 2),
         FrameRate(24000, 1001), true},
        {"variable frame rate", irregular, FrameRate(60, 1), false},
        {"a dropped frame", dropped, FrameRate(25, 1), false},
    };
    for (const auto& c : cases) {
        const PictureTimes pictures = PictureTimes::fromTicks(c.ticks, 1, kClock, c.rate);
        EXPECT_EQ(pictures.isRule(), c.rule) << c.name;
        EXPECT_EQ(pictures.count, static_cast<int64_t>(c.ticks.size())) << c.name;
        const FrameGrid grid(c.rate, pictures);
        for (size_t n = 0; n < c.ticks.size(); ++n) {
            const double start = secondsOf(c.ticks[n]);
            const auto index = static_cast<int64_t>(n);
            ASSERT_EQ(grid.seconds(index), start) << c.name << ", picture " << n;
            const double before = n == 0 ? start : (secondsOf(c.ticks[n - 1]) + start) / 2 + 1e-7;
            const double after = n + 1 == c.ticks.size() ? start : (start + secondsOf(c.ticks[n + 1])) / 2 - 1e-7;
            for (const double t : {start, before, after})
                ASSERT_EQ(grid.frame(t), index) << c.name << ", picture " << n << " at " << t;
            ASSERT_EQ(grid.frameAtOrAfter(start - 1e-4), index) << c.name << ", picture " << n;
            ASSERT_EQ(grid.frameAtOrBefore(start + 1e-4), index) << c.name << ", picture " << n;
        }
    }
}

TEST(FrameGrid, LandingRulesAroundThePictures)
{
    // 25 fps pictures from 21.3 ms (1920 ticks) on, and the same listed with
    // one picture of 0.08 s at the end.
    const FrameRate pal(25, 1);
    const FrameGrid late(pal, PictureTimes::fromTicks(steadyTicks(10, 1920, pal, false), 1, kClock, pal));
    std::vector<int64_t> ticks = steadyTicks(10, 1920, pal, false);
    ticks.push_back(ticks.back() + 7200);
    const FrameGrid listed(pal, PictureTimes::fromTicks(ticks, 1, kClock, pal));
    const double first = 1920.0 / kClock;

    EXPECT_EQ(late.frame(0), 0) << "before the first picture";
    EXPECT_EQ(late.time(0), first);
    EXPECT_EQ(late.frame(std::nan("")), 0);
    EXPECT_EQ(late.frame(first + 0.019), 0);
    EXPECT_EQ(late.frame(first + 0.021), 1);
    EXPECT_EQ(late.frameAtOrBefore(0.01), -1) << "nothing starts before the first";
    EXPECT_EQ(late.shownStart(0.01), first);
    EXPECT_EQ(late.shownStart(first + 0.039), first);
    EXPECT_EQ(late.seconds(-3), first);
    EXPECT_DOUBLE_EQ(late.seconds(30), first + 1.2) << "the rule goes on past the pictures seen";
    // Past the last listed picture, steps as long as the last one.
    EXPECT_DOUBLE_EQ(listed.seconds(11), secondsOf(ticks.back() + 7200));
    EXPECT_EQ(listed.frame(secondsOf(ticks.back()) + 0.05), 11);
    EXPECT_DOUBLE_EQ(late.inside(2), late.seconds(2) + 0.01);

    // Without pictures the grid is the rate's own, from time 0; and so are
    // pictures from time 0 on an exact clock, halfway times included.
    const FrameGrid plain(FrameRate(30000, 1001));
    for (const double t : {0.0, 0.5, 1.0, 7.3})
        EXPECT_EQ(plain.frame(t), FrameRate(30000, 1001).frame(t)) << t;
    EXPECT_EQ(plain.seconds(30), FrameRate(30000, 1001).seconds(30));
    const FrameGrid fromZero(pal, PictureTimes::fromTicks(steadyTicks(400, 0, pal, false), 1, kClock, pal));
    for (const double t : {0.02, 5.3, 8.7, 0.06, 7.3})
        EXPECT_EQ(fromZero.time(t), pal.time(t)) << t;
}

// The timecode's frame of each picture: the clock frame its first picture
// starts in, counted on picture by picture; on a grid from 0, the rate's.
TEST(FrameGrid, EachPictureHasTheTimecodeFrameItStartsIn)
{
    const struct {
        const char* name;
        FrameRate rate;
        int64_t offsetTicks;
        int64_t firstFrame;
    } cases[] = {
        {"from time 0", FrameRate(25, 1), 0, 0},
        {"0.53 frame late", FrameRate(25, 1), 1920, 0},
        {"0.64 frame late at 29.97", FrameRate(30000, 1001), 1920, 0},
        {"1.07 frames late at 50", FrameRate(50, 1), 1920, 1},
        {"just under a frame late", FrameRate(25, 1), 3599, 0},
        {"half a second late", FrameRate(25, 1), 45000, 12},
    };
    for (const auto& c : cases) {
        const FrameGrid grid(c.rate, PictureTimes::fromTicks(steadyTicks(400, c.offsetTicks, c.rate, false), 1, kClock,
                                                             c.rate));
        for (const int64_t n : {0, 1, 120, 121, 399})
            EXPECT_EQ(grid.timecodeFrame(grid.seconds(n)), c.firstFrame + n) << c.name << ", picture " << n;
        EXPECT_EQ(grid.timecodeFrame(0), 0) << c.name;
    }
}

} // namespace
