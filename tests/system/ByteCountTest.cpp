/*
 * Checks a table of byte counts against the exact text expected from formatByteCount, printing the
 * raw count when a row fails.
 */
#include "system/ByteCount.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteCount, DecimalUnitsWithFewDigits)
{
    // Decimals grow with the unit: none for KB, up to one for MB, up to two from GB on, with
    // trailing zeros dropped.
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},  // rounds up into the next unit
        {1'000'000, "1 MB"},
        {1'250'000, "1.3 MB"},
        {12'340'000, "12.3 MB"},
        {999'950'000, "1 GB"},
        {1'200'000'000, "1.2 GB"},
        {1'234'567'890, "1.23 GB"},
        {1'006'000'000'000, "1.01 TB"},
        {-1'500, "-2 KB"},
        {INT64_MAX, "9.22 EB"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(formatByteCount(row.bytes).toStdString(), row.text) << row.bytes;
}

} // namespace
