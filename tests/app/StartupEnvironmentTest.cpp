/*
 * Checks the functions that turn text and environment variables into values for start-up. Numbers
 * come first, under the default locale and under one with a decimal comma, then number lists,
 * variables and paths. A refused number or a missing variable comes back as an empty optional,
 * which is kept apart from a variable that holds empty text.
 */
#include "app/StartupEnvironment.h"
#include "support/Locales.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

struct NumberCase {
    const char* text;
    std::optional<double> expected;
};

TEST(StartupEnvironment, ParseNumberReadsTheWholeTextAsStrtodDoes)
{
    const NumberCase cases[] = {
        {"300", 300.0},
        {"-2.5", -2.5},
        {"+7", 7.0},
        {"1e3", 1000.0},
        {"0x10", 16.0},
        {".5", 0.5},
        {" 300", std::nullopt},  // leading white space is refused at once
        {"\t1", std::nullopt},
        {"300 ", std::nullopt},  // the whole text must be read
        {"300px", std::nullopt},
        {"1,5", std::nullopt},   // the C locale's decimal point only
        {"", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseNumber(QString::fromUtf8(c.text)), c.expected);
    }
    // Null characters need checks of their own: the table holds C strings, which end at the first
    // null, so "1", null, "2" would arrive as "1" and be accepted.
    EXPECT_EQ(parseNumber(QStringLiteral("1") + QChar(u'\0') + QStringLiteral("2")), std::nullopt);
    EXPECT_EQ(parseNumber(QString(QChar(u'\0'))), std::nullopt);
    const std::optional<double> infinite = parseNumber(QStringLiteral("inf"));
    ASSERT_TRUE(infinite);
    EXPECT_TRUE(std::isinf(*infinite));
}

TEST(StartupEnvironment, ParseNumberIgnoresTheProcessLocale)
{
    const testsupport::DecimalCommaNumbers german;
    // Without the locale change in force, a parser that follows the process locale could pass the
    // two checks below as well, so a failure here ends the test.
    ASSERT_EQ(german.failure(), "");
    EXPECT_EQ(parseNumber(QStringLiteral("1.5")), 1.5);
    EXPECT_EQ(parseNumber(QStringLiteral("1,5")), std::nullopt);
}

TEST(StartupEnvironment, NumberListsKeepTheReadablePartsInOrder)
{
    // "abc" and " 3" are dropped and "2e1" becomes 20, so an index in the result need not match
    // the place in the input.
    EXPECT_EQ(parseNumberList({"80", "abc", "40", " 3", "2e1"}), (QList<double>{80, 40, 20}));
    EXPECT_TRUE(parseNumberList({}).isEmpty());
}

TEST(StartupEnvironment, VariablesCountAsSetWhenPresentEvenIfEmpty)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("EMPTY"), QString());
    env.insert(QStringLiteral("ONE"), QStringLiteral("1"));
    EXPECT_EQ(environmentValue(QStringLiteral("EMPTY"), env), QString());
    EXPECT_EQ(environmentValue(QStringLiteral("MISSING"), env), std::nullopt);
    EXPECT_TRUE(environmentEquals(QStringLiteral("ONE"), QStringLiteral("1"), env));
    EXPECT_FALSE(environmentEquals(QStringLiteral("EMPTY"), QStringLiteral("1"), env));
    // A missing variable equals nothing, not even empty text.
    EXPECT_FALSE(environmentEquals(QStringLiteral("MISSING"), QString(), env));
}

TEST(StartupEnvironment, PathsBecomeAbsoluteFileURLs)
{
    const QList<QUrl> urls = fileURLsFromPaths({"/clips/a.mp4", "relative/b.mov", "/with space/c.mts"});
    ASSERT_EQ(urls.size(), 3);
    EXPECT_EQ(urls[0], QUrl::fromLocalFile("/clips/a.mp4"));
    EXPECT_EQ(urls[1].toLocalFile(), QDir::current().absoluteFilePath("relative/b.mov"));
    EXPECT_EQ(urls[2].toLocalFile(), QStringLiteral("/with space/c.mts"));
}

} // namespace
