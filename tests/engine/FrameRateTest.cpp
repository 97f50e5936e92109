/*
 * Pins down the frame rate arithmetic: a fraction of frames per second that converts between
 * seconds and frame numbers. The constructor reduces the fraction and turns unusable input into
 * 0/0, which then answers as 30 fps. Decimal rates go through standard, which settles on a known
 * fraction or keeps the decimals, while JSON decoding takes the fields as written.
 */
#include "engine/FrameRate.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

struct Reduction {
    int64_t num, den, wantNum, wantDen;
};

TEST(FrameRate, ConstructorReducesAndInvalidatesNonPositive)
{
    // Two negatives do not cancel out: -30/-1 is invalid although its quotient is 30. 48000/2002
    // shares the factor 2 and becomes 24000/1001.
    const Reduction cases[] = {
        {60, 2, 30, 1}, {30000, 1001, 30000, 1001}, {0, 1, 0, 0},
        {25, -1, 0, 0}, {-30, -1, 0, 0}, {48000, 2002, 24000, 1001},
    };
    for (const Reduction& c : cases) {
        const FrameRate rate(c.num, c.den);
        EXPECT_EQ(rate.num, c.wantNum) << c.num << "/" << c.den;
        EXPECT_EQ(rate.den, c.wantDen) << c.num << "/" << c.den;
    }
    EXPECT_EQ(FrameRate(60, 2), FrameRate(30, 1));
    EXPECT_TRUE(FrameRate(30000, 1001).isNTSC());
    EXPECT_FALSE(FrameRate(30, 1).isNTSC());
}

TEST(FrameRate, InvalidRateAnswersAsThirtyFps)
{
    const FrameRate invalid(0, 1);
    EXPECT_FALSE(invalid.isValid());
    EXPECT_DOUBLE_EQ(invalid.fps(), 30.0);
    EXPECT_DOUBLE_EQ(invalid.oneFrame(), 1.0 / 30.0);
    EXPECT_EQ(invalid.nominalInt(), 30);
    EXPECT_DOUBLE_EQ(invalid.seconds(3), 0.1);
    EXPECT_EQ(invalid.shortLabel(), "30");
}

TEST(FrameRate, FrameAndTimeOnTheGrid)
{
    const FrameRate ntsc(30000, 1001), pal(25, 1);
    EXPECT_EQ(pal.frame(-2.0), 0);
    EXPECT_EQ(ntsc.frame(std::nan("")), 0);
    EXPECT_EQ(pal.frame(0.02), 1) << "half a frame rounds away from zero";
    EXPECT_EQ(ntsc.frame(1.0), 30);
    // Snaps to the grid: 1.0 s is 29.97 frames, so the nearest is frame 30, which starts at 30 ×
    // 1001 / 30000 = 1.001 s.
    EXPECT_DOUBLE_EQ(ntsc.time(1.0), 1.001);
    EXPECT_DOUBLE_EQ(ntsc.seconds(1), 1001.0 / 30000.0);
    EXPECT_EQ(FrameRate::standard(23.976).nominalInt(), 24);
    // 0.4 fps would round to 0; the nominal rate stays at least 1.
    EXPECT_EQ(FrameRate(2, 5).nominalInt(), 1);
    EXPECT_EQ(roundHalfAway(2.5), 3);
    EXPECT_EQ(roundHalfAway(-2.5), -3);
    // Out-of-range products saturate rather than overflow.
    EXPECT_EQ(pal.frame(std::numeric_limits<double>::infinity()), std::numeric_limits<int64_t>::max());
}

struct StandardCase {
    double nominal;
    int64_t num, den;
};

TEST(FrameRate, StandardPicksNearestRowOrKeepsThreeDecimals)
{
    // Tiny values and NaN fall back to 30. 47.952 lands on 48, only 0.048 away, whereas 14.985 is
    // near no row and stays 14985/1000, reduced to 2997/200.
    const StandardCase cases[] = {
        {0.1, 30, 1},       {0.05, 30, 1},     {std::nan(""), 30, 1}, {23.976, 24000, 1001},
        {23.98, 24000, 1001}, {24.0, 24, 1},   {29.97, 30000, 1001}, {30.0, 30, 1},
        {47.952, 48, 1},    {59.94, 60000, 1001}, {60.0, 60, 1},      {240.0, 240, 1},
        {1000.0, 1000, 1},  {12.5, 25, 2},     {14.985, 2997, 200},   {29.0, 29, 1},
        {119.88, 120000, 1001},
    };
    for (const StandardCase& c : cases) {
        const FrameRate rate = FrameRate::standard(c.nominal);
        EXPECT_EQ(rate.num, c.num) << c.nominal;
        EXPECT_EQ(rate.den, c.den) << c.nominal;
    }
}

TEST(FrameRate, ShortLabel)
{
    // Whole rates carry no decimals, others two; 2997/200 is 14.985 and must read 14.98, not
    // 14.99.
    const std::pair<FrameRate, const char*> cases[] = {
        {FrameRate(24000, 1001), "23.98"}, {FrameRate(25, 1), "25"},      {FrameRate(), "30"},
        {FrameRate(2997, 200), "14.98"},   {FrameRate(30000, 1001), "29.97"}, {FrameRate(60000, 1001), "59.94"},
    };
    for (const auto& [rate, label] : cases)
        EXPECT_EQ(rate.shortLabel(), label) << rate.num << "/" << rate.den;
}

TEST(FrameRate, JsonKeepsFieldsUnreduced)
{
    const QJsonObject encoded{{"num", 60}, {"den", 2}};
    const FrameRate decoded = FrameRate::fromJson(encoded);
    EXPECT_EQ(decoded.num, 60);
    EXPECT_EQ(decoded.den, 2);
    EXPECT_EQ(FrameRate::fromJson(FrameRate(30000, 1001).toJson()), FrameRate(30000, 1001));
    // Rates that compare equal must hash alike to work as keys in unordered containers.
    EXPECT_EQ(std::hash<FrameRate>{}(FrameRate(60, 2)), std::hash<FrameRate>{}(FrameRate(30, 1)));
}

} // namespace
