/*
 * Checks the HH:MM:SS:FF text that TC makes from seconds or frame numbers, and its clamp. Negative
 * or NaN input to the timecodes gives zero.
 */
#include "store/TC.h"
#include "support/QtPrinters.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(TC, TimecodeOfTimes)
{
    struct Case {
        FrameRate rate;
        double seconds;
        const char* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Times round to the nearest frame: 1 s at 24000/1001 is 23.976 frames, so 24, and 60 s at
    // 30000/1001 is 1798.2, so 1798 = 59 * 30 + 28.
    const Case cases[] = {
        {FrameRate(30, 1), 3661.5, "01:01:01:15"},
        {FrameRate(30000, 1001), 60.0, "00:00:59:28"}, // frame 1798: runs behind the clock
        {FrameRate(24000, 1001), 1.0, "00:00:01:00"},  // frame 24 splits by 24
        {FrameRate(25, 1), 360000.0, "100:00:00:00"},
        {FrameRate(30, 1), -2.0, "00:00:00:00"},
        {FrameRate(30, 1), nan, "00:00:00:00"},
        {FrameRate(1, 1), 61.0, "00:01:01:00"},
        {FrameRate(), 1.5, "00:00:01:15"}, // an invalid rate counts as 30
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(TC::timecode(c.rate, c.seconds), QString::fromLatin1(c.expected));
    }
}

TEST(TC, FormatOfFrameNumbers)
{
    // 109845 = 3661 * 30 + 15.
    EXPECT_EQ(TC::format(109845, FrameRate(30, 1)), QStringLiteral("01:01:01:15"));
    EXPECT_EQ(TC::format(-5, FrameRate(25, 1)), QStringLiteral("00:00:00:00"));
    EXPECT_EQ(TC::format(47, FrameRate(24000, 1001)), QStringLiteral("00:00:01:23"));
    // The lowest int64_t has no positive counterpart, so negating it would overflow.
    EXPECT_EQ(TC::format(std::numeric_limits<int64_t>::min(), FrameRate(25, 1)), QStringLiteral("00:00:00:00"));
}

TEST(TC, Clamp)
{
    // The order is lower bound, upper bound, value.
    EXPECT_EQ(TC::clamp(0, 12.5, -3), 0);
    EXPECT_EQ(TC::clamp(0, 12.5, 20), 12.5);
    EXPECT_EQ(TC::clamp(0, 12.5, 7), 7);
    EXPECT_EQ(TC::clamp(5, 3, 4), 3); // inverted bounds give the upper one
    // NaN passes through instead of turning into a bound.
    EXPECT_TRUE(std::isnan(TC::clamp(0, 1, std::nan(""))));
}
