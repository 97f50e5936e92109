/*
 * Checks that the system clock does not run backwards and that a manual clock's two times advance
 * together.
 */
#include "system/Clock.h"

#include <gtest/gtest.h>

TEST(Clock, SystemClockIsMonotonic)
{
    const double first = Clock::system().now();
    const double second = Clock::system().now();
    EXPECT_GE(second, first);
    EXPECT_TRUE(Clock::system().wallNow().isValid());
}

TEST(Clock, ManualClockMovesOnlyWhenTold)
{
    ManualClock clock(10.0);
    const QDateTime wallStart = clock.wallNow();
    EXPECT_DOUBLE_EQ(clock.now(), 10.0);
    clock.advance(2.5);
    EXPECT_DOUBLE_EQ(clock.now(), 12.5);
    EXPECT_EQ(wallStart.msecsTo(clock.wallNow()), 2500);
    // Setting may move the time backwards, here from 12.5 to 1.0.
    clock.set(1.0);
    EXPECT_DOUBLE_EQ(clock.now(), 1.0);
}
