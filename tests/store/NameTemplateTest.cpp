/*
 * Checks how Prefs turns a name template into an output file name, first through outputName with a
 * fixed clock and then through expandNameTemplate with an explicit date. The date token depends on
 * the process-wide TZ setting, so the first test holds a ScopedTimeZone for as long as names are
 * built.
 */
#include "store/Prefs.h"
#include "support/QtPrinters.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// Runs the test in a time zone of its choosing.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        // The old value is copied into a string because the pointer from getenv may no longer hold
        // after setenv changes the variable.
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

} // namespace

TEST(NameTemplate, OutputNames)
{
    // The date token shows the planning moment's day in the local time zone:
    // 20:00 UTC on 5 March is already 6 March at UTC+8.
    const ScopedTimeZone zone("CST-8");
    ManualClock clock(0.0, QDateTime(QDate(2024, 3, 5), QTime(20, 0), Qt::UTC));
    const QString day = QStringLiteral("20240306");
    struct Case {
        const char* templ;
        const char* base;
        int64_t index;
        bool several;
        double duration;
        QString expected;
    };
    // With several outputs and no index token, the two-digit index is appended: index 2 gives
    // "demo_sunset_02". A template that has the token gets no second number ("03_clip"), and an
    // empty template acts as the bare base name. Index 100 keeps its three digits.
    const Case cases[] = {
        {"{原名}", "demo_sunset", 2, true, 4.0, "demo_sunset_02"},
        {"{原名}", "demo_sunset", 2, false, 4.0, "demo_sunset"},
        {"{原名}-{序号}", "clip", 1, false, 4.0, "clip-01"},
        {"{序号}_{原名}", "clip", 3, true, 4.0, "03_clip"},
        {"", "clip", 4, true, 1.0, "clip_04"},
        {"", "clip", 4, false, 1.0, "clip"},
        {"{原名}", "clip", 100, true, 1.0, "clip_100"},
        {"{序号}", "clip", 100, true, 1.0, "100"},
        {"{原名}_{时长}", "clip", 1, false, 0.0, "clip_0.0s"},
        {"{时长}", "clip", 1, false, 12.34, "12.3s"},
        {"{原名}_{日期}", "clip", 1, false, 1.0, "clip_" + day},
        // A token written inside the base name is expanded by the later steps.
        {"{原名}", "trip_{日期}", 1, false, 1.0, "trip_" + day},
        {"{原名}", "a{序号}b", 7, false, 1.0, "a07b"},
        {"x/{原名}:*", "clip", 1, false, 1.0, "x/clip:*"}, // not validated here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.templ) + " / " + c.base);
        Prefs prefs;
        prefs.nameTemplate = QString::fromUtf8(c.templ);
        EXPECT_EQ(prefs.outputName(QString::fromUtf8(c.base), c.index, c.several, c.duration, clock), c.expected);
    }
}

TEST(NameTemplate, ExpansionUsesTheGivenDateInLocalTime)
{
    Prefs prefs;
    prefs.nameTemplate = "{日期}";
    // No zone is given, so this is local noon, and the day stays the 31st wherever the test runs.
    const QDateTime date(QDate(2023, 12, 31), QTime(12, 0));
    EXPECT_EQ(prefs.expandNameTemplate("x", 1, date, 1.0), QStringLiteral("20231231"));
    EXPECT_EQ(Prefs::templateTokens()[0], QStringLiteral("{原名}"));
    EXPECT_EQ(Prefs::templateTokens()[3], QStringLiteral("{日期}"));
}
