/*
 * Tests the Prefs record by itself, without a store: reading it from JSON, writing it, migrating
 * old values and comparing. Decoding judges each field separately and holds numbers to their
 * limits, while normalized is a further step that migrates old layouts and templates. The case
 * tables describe the expected record as changes to a starting one, so a field that a case does
 * not mention is checked as well.
 */
#include "store/Prefs.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Bytes that are not a JSON object give an empty object, so a failed parse shows up as a wrong
// size or a missing key.
QJsonObject parsed(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace

// A value of the wrong type leaves its field at the default and does not disturb the others:
// concurrency "2" is ignored, while the theme beside it is taken.
TEST(Prefs, DecodesEachKeyOnItsOwnAndTolerantly)
{
    struct Case {
        const char* name;
        const char* json;
        std::function<void(Prefs&)> expected; // applied to a default record
    };
    // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so the row
    // proves that whole numbers are not read through a double. A number written as 3.0 still
    // counts as whole, but 2.5 does not. Lists are taken whole or not at all: one number among the
    // texts leaves recentFolders at its default.
    const Case cases[] = {
        {"only theme", R"({"theme":"midnight"})", [](Prefs& p) { p.theme = "midnight"; }},
        {"concurrency as text", R"({"concurrency":"2","theme":"graphite"})", [](Prefs& p) { p.theme = "graphite"; }},
        {"concurrency as fraction", R"({"concurrency":2.5})", [](Prefs&) {}},
        {"concurrency as whole double", R"({"concurrency":3.0})", [](Prefs& p) { p.concurrency = 3; }},
        {"concurrency null", R"({"concurrency":null})", [](Prefs&) {}},
        {"integer for a double", R"({"sidebarWidth":300,"layoutVersion":4})", [](Prefs& p) { p.sidebarWidth = 300; }},
        {"integer beyond 53 bits", R"({"layoutVersion":9007199254740993})",
         [](Prefs& p) { p.layoutVersion = 9007199254740993LL; }},
        {"number for a boolean", R"({"checkUpdates":0})", [](Prefs&) {}},
        {"empty text kept", R"({"theme":""})", [](Prefs& p) { p.theme = ""; }},
        {"unknown keys ignored", R"({"futureKey":{"x":1},"playMode":"whole"})", [](Prefs& p) { p.playMode = "whole"; }},
        {"optionals present", R"({"language":"en","lastUpdateCheck":1700000000,"skippedUpdateVersion":"2.0"})",
         [](Prefs& p) {
             p.language = "en";
             p.lastUpdateCheck = 1700000000.0;
             p.skippedUpdateVersion = "2.0";
         }},
        {"optional of the wrong type stays absent", R"({"language":3,"highestSeenVersion":null})", [](Prefs&) {}},
        {"list with a number is refused whole", R"({"recentFolders":["/a",1]})", [](Prefs&) {}},
        {"list of texts", R"({"recentFolders":["/b","/a"]})", [](Prefs& p) { p.recentFolders = {"/b", "/a"}; }},
        {"empty object", "{}", [](Prefs&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Prefs> decoded = Prefs::decode(c.json);
        // Has to hold before the value is dereferenced below; even an empty object must decode to
        // a record.
        ASSERT_TRUE(decoded.has_value());
        Prefs expected;
        c.expected(expected);
        EXPECT_EQ(*decoded, expected);
    }
}

TEST(Prefs, SizesAndNumbersOutOfRangeAreHeldToTheirLimitsWhenRead)
{
    using L = PrefsLimits;
    struct Case {
        const char* json;
        std::function<void(Prefs&)> expected; // applied to a default record
    };
    // Most values out of range move to the nearest limit: concurrency 0 becomes 1 and 1000 becomes
    // 4. The time of the last update check is different, as it has no sensible nearest value:
    // 1e308 and -1 both leave it absent. The rows with 300 make sure that sizes within the limits
    // pass through unchanged.
    const Case cases[] = {
        {R"({"sidebarWidth":1e308,"inspectorWidth":1e308,"timelinePaneH":1e308})", [](Prefs& p) {
             p.sidebarWidth = L::sidebarMaxWidth;
             p.inspectorWidth = L::inspectorMaxWidth;
             p.timelinePaneH = L::timelinePaneMaxHeight;
         }},
        {R"({"sidebarWidth":-1e308,"inspectorWidth":-500,"timelinePaneH":0})", [](Prefs& p) {
             p.sidebarWidth = L::sidebarMinWidth;
             p.inspectorWidth = L::inspectorMinWidth;
             p.timelinePaneH = L::timelinePaneMinHeight;
         }},
        {R"({"sidebarWidth":100000,"inspectorWidth":0,"timelinePaneH":-500})", [](Prefs& p) {
             p.sidebarWidth = L::sidebarMaxWidth;
             p.inspectorWidth = L::inspectorMinWidth;
             p.timelinePaneH = L::timelinePaneMinHeight;
         }},
        {R"({"sidebarWidth":300,"inspectorWidth":300,"timelinePaneH":300})", [](Prefs& p) {
             p.sidebarWidth = 300;
             p.inspectorWidth = 300;
             p.timelinePaneH = 300;
         }},
        {R"({"filmTrackH":0,"waveTrackH":1e308})", [](Prefs& p) {
             p.filmTrackH = L::filmTrackMinHeight;
             p.waveTrackH = L::waveTrackMaxHeight;
         }},
        {R"({"concurrency":0,"updateFailCount":9007199254740993,"proxyMaxDays":-5,"proxyMaxGB":1e15})", [](Prefs& p) {
             p.concurrency = 1;
             p.updateFailCount = L::updateFailCountMax;
             p.proxyMaxDays = 1;
             p.proxyMaxGB = L::proxyMaxGBMax;
         }},
        {R"({"concurrency":1000,"updateFailCount":-3})", [](Prefs& p) { p.concurrency = 4; }},
        {R"({"lastUpdateCheck":1e308})", [](Prefs&) {}},
        {R"({"lastUpdateCheck":-1})", [](Prefs&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::optional<Prefs> decoded = Prefs::decode(c.json);
        ASSERT_TRUE(decoded.has_value());
        Prefs expected;
        c.expected(expected);
        EXPECT_EQ(*decoded, expected);
    }
}

TEST(Prefs, WholeRecordDecodeFailsOnlyForNonObjects)
{
    // The list includes valid JSON that is no object (a list and a text), as well as empty and
    // cut-off input. Here there is no record to fall back on field by field, so the caller gets no
    // value and not a default record.
    for (const char* text : {"[1,2]", "not json", "\"warm\"", "", "{\"theme\":"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Prefs::decode(text).has_value());
    }
}

TEST(Prefs, EncodesEveryKeyAndOptionalsOnlyWhenPresent)
{
    Prefs prefs;
    QJsonObject object = parsed(*prefs.encode());
    // 29 keys are written for a default record; the four optional ones come on top when present,
    // which makes the 33 expected further down. A new field changes these counts.
    EXPECT_EQ(object.size(), 29);
    for (const char* optionalKey : {"language", "lastUpdateCheck", "skippedUpdateVersion", "highestSeenVersion"})
        EXPECT_FALSE(object.contains(QLatin1String(optionalKey)));
    EXPECT_TRUE(object.value("concurrency").isDouble());
    EXPECT_EQ(object.value("nameTemplate").toString(), QStringLiteral("{原名}"));

    prefs.language = "zh";
    prefs.lastUpdateCheck = 1.5;
    // An empty text is still a present value, so the key must be written and must come back as
    // empty, not as absent.
    prefs.skippedUpdateVersion = "";
    prefs.highestSeenVersion = "3.1";
    prefs.recentFolders = {"/x/文件夹"};
    prefs.sidebarWidth = 271.25;
    prefs.updateFailCount = 4;
    const QByteArray bytes = *prefs.encode();
    EXPECT_FALSE(bytes.contains('\n')); // compact
    EXPECT_EQ(parsed(bytes).size(), 33);
    // The round trip covers non-ASCII text, a fraction and the optionals. It works because the
    // values lie within the limits that decode applies.
    EXPECT_EQ(Prefs::decode(bytes), prefs);
}

// JSON has no way to write an infinity or a NaN, so encode gives no value at all and leaves no
// half-correct record behind.
TEST(Prefs, ANumberThatJsonCannotHoldFailsTheEncoding)
{
    Prefs prefs;
    prefs.filmTrackH = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(prefs.encode().has_value());
    // Back to a finite height, so that the second failure can come only from lastUpdateCheck,
    // which also shows that optional numbers are checked.
    prefs.filmTrackH = 108;
    prefs.lastUpdateCheck = std::nan("");
    EXPECT_FALSE(prefs.encode().has_value());
}

TEST(Prefs, NormalizationMigratesSizesAndTemplates)
{
    struct Case {
        const char* name;
        std::function<void(Prefs&)> stored;
        // Applied to a copy of the stored record and not to the defaults, so an empty function
        // means that normalising must change nothing.
        std::function<void(Prefs&)> expected; // applied to the stored record
    };
    // Versions decide about sizes: a record at layout 3 loses its widths of 300 and 400 to 240 and
    // 256, while one at layout 4 keeps 300. Template changes add up: "{源名}_cut" has its token
    // renamed and also loses the old ending, which leaves "{原名}". With "_cut_v2" the text is no
    // longer the old default and stays as it is.
    const Case cases[] = {
        {"layout 3 resets panel widths",
         [](Prefs& p) {
             p.layoutVersion = 3;
             p.sidebarWidth = 300;
             p.inspectorWidth = 400;
         },
         [](Prefs& p) {
             p.layoutVersion = 4;
             p.sidebarWidth = 240;
             p.inspectorWidth = 256;
         }},
        {"layout 4 keeps widths", [](Prefs& p) { p.sidebarWidth = 300; }, [](Prefs&) {}},
        {"tracks 0 resets heights",
         [](Prefs& p) {
             p.tracksVersion = 0;
             p.filmTrackH = 80;
             p.waveTrackH = 50;
         },
         [](Prefs& p) {
             p.tracksVersion = 2;
             p.filmTrackH = 108;
             p.waveTrackH = 34;
         }},
        {"tracks 2 keeps heights", [](Prefs& p) { p.filmTrackH = 80; }, [](Prefs&) {}},
        {"old token renamed everywhere", [](Prefs& p) { p.nameTemplate = "{源名}-{序号}-{源名}"; },
         [](Prefs& p) { p.nameTemplate = "{原名}-{序号}-{原名}"; }},
        {"old token with _cut", [](Prefs& p) { p.nameTemplate = "{源名}_cut"; },
         [](Prefs& p) { p.nameTemplate = "{原名}"; }},
        {"old default", [](Prefs& p) { p.nameTemplate = "{原名}_cut"; }, [](Prefs& p) { p.nameTemplate = "{原名}"; }},
        {"_cut followed by more is kept", [](Prefs& p) { p.nameTemplate = "{原名}_cut_v2"; }, [](Prefs&) {}},
        {"empty template", [](Prefs& p) { p.nameTemplate = ""; }, [](Prefs& p) { p.nameTemplate = "{原名}"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs stored;
        c.stored(stored);
        Prefs expected = stored;
        c.expected(expected);
        EXPECT_EQ(stored.normalized(), expected);
    }
}

TEST(Prefs, EqualityLooksAtEveryField)
{
    // Matches the 33 keys of a fully filled encoded record, so a field added to the record has to
    // appear in this list as well.
    EXPECT_EQ(prefsFields().size(), 33u);
    Prefs a;
    Prefs b;
    b.proxyMaxGB = 5;
    EXPECT_NE(a, b);
    // Made equal again before the next change, so that each inequality rests on a single field: a
    // number, an optional text against an absent one, and a list.
    b = a;
    b.language = "system";
    EXPECT_NE(a, b);
    b = a;
    b.recentFolders = {"/a"};
    EXPECT_NE(a, b);
}
