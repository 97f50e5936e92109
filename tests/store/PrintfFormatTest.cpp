/*
 * Runs formatPrintf over a table of formats, arguments and expected strings, then once more while
 * LC_NUMERIC uses a decimal comma. The table also holds arguments of the wrong type, a missing
 * argument and conversions that do not exist.
 */
#include "store/PrintfFormat.h"
#include "support/Locales.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(PrintfFormat, Conversions)
{
    struct Case {
        QString format;
        QString expected;
        std::initializer_list<FormatArg> args;
    };
    // An argument is converted to what its format asks for: %d cuts 2.9 to 2, and %.3f takes the
    // integer 3.
    const Case cases[] = {
        {"%d 条", "3 条", {3}},
        {"%ld · %@", "12 · 文字", {12L, QStringLiteral("文字")}},
        {"%02d:%02d", "05:123", {5, 123}},
        {"%05d", "-0042", {-42}},
        {"%.1fs", "12.3s", {12.34}},
        {"%.1f", "0.1", {0.05}},
        {"%.2f", "2.67", {2.675}}, // 2.675 is stored as 2.67499…: rounded as printf rounds it
        {"%.0f", "2", {2.5}},
        {"%f", "1.500000", {1.5}},
        {"%.3f", "3.000", {3}},
        {"%d", "2", {2.9}},
        {"100%%", "100%", {}},
        {"%@ and %@", "a and ", {"a"}},
        {"%@", "7", {7}},
        {"%-4d|", "7   |", {7}},
        {"%5.1f|", "  1.5|", {1.5}},
        {"%q", "%q", {1}},
        {"trailing %", "trailing %", {}},
        {"%.1f", "inf", {std::numeric_limits<double>::infinity()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        EXPECT_EQ(formatPrintf(c.format, c.args), c.expected);
    }
}

TEST(PrintfFormat, IgnoresTheProcessLocale)
{
    const testsupport::DecimalCommaNumbers german;
    // Stops here if the locale was not set, since under a decimal point the next check proves
    // nothing.
    ASSERT_EQ(german.failure(), "");
    EXPECT_EQ(formatPrintf("%.2f", {1.5}), QStringLiteral("1.50"));
}
