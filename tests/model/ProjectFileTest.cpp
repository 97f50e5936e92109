/*
 * Checks the JSON form of a project in both directions. Small in-memory projects or literal JSON
 * texts go through encode and decode, and the results are compared with golden files, with
 * expected fields or with the project they started from. Besides plain round trips, the cases pin
 * down what happens to input that is odd or broken: which fields fall back to defaults, what is
 * kept verbatim for writing back, and when decode reports that it understood a document just in
 * part. Times are fixed UTC values, so results don't depend on the clock.
 */
#include "model/ProjectFile.h"
#include "system/AtomicFile.h"

#include <QTimeZone>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>

namespace {

// Binary mode keeps line endings as stored, which a byte-for-byte comparison needs. A file that
// can't be opened yields an empty string rather than an exception, so a wrong directory shows up
// as a mismatch.
std::string golden(const std::string& name)
{
    std::ifstream in(std::string(VELMORA_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

QDateTime march1st()
{
    return QDateTime(QDate(2025, 3, 1), QTime(8, 30, 0), Qt::UTC);
}

// The values are positional and are also what the two-sources golden file holds, so changing one
// here means changing that file too. They mix whole and fractional numbers, one and two segments,
// and a path with quotes and non-ASCII characters that has to survive escaping.
ProjectFile twoSources()
{
    ProjectFile file;
    file.savedAt = march1st();
    file.name = "clip";
    file.sources = {
        {"/v/clip.MOV", 8, 12.5, std::vector<std::vector<double>>{{0, 5}, {8, 12.5}}, std::nullopt, {}},
        {"/v/\"quoted\" 片段/a9.mp4", 0.04, 3.6036, std::vector<std::vector<double>>{{0.04, 3.6036}}, std::nullopt, {}},
    };
    return file;
}

// The reading moment is one day after march1st(), so a date that came from the text can be told
// from one that was filled in. EXPECT is used because a fatal ASSERT can't return from a non-void
// function; value_or then lets the caller go on with a default project instead of reading an empty
// optional.
ProjectFile decodeOrFail(const std::string& text)
{
    const ProjectFile::Decoded decoded = ProjectFile::decode(text, march1st().addDays(1));
    EXPECT_TRUE(decoded.file.has_value()) << decoded.error;
    return decoded.file.value_or(ProjectFile{});
}

} // namespace

TEST(ProjectFile, WritesTheFixedFormByteForByte)
{
    const ProjectFile::Encoded encoded = twoSources().encode();
    ASSERT_TRUE(encoded.bytes) << encoded.error;
    EXPECT_EQ(*encoded.bytes, golden("two-sources.velmora"));

    ProjectFile empty;
    empty.savedAt = march1st();
    EXPECT_EQ(empty.encode().bytes.value_or(""), golden("empty.velmora"));
}

TEST(ProjectFile, WrittenDocumentReadsBackEqual)
{
    const ProjectFile file = twoSources();
    EXPECT_EQ(decodeOrFail(*file.encode().bytes), file);
}

TEST(ProjectFile, NumberThatJsonCannotHoldFailsTheEncoding)
{
    ProjectFile file = twoSources();
    // JSON has no literal for NaN, so encode must give an error and no bytes at all.
    file.sources[0].outPoint = std::numeric_limits<double>::quiet_NaN();
    const ProjectFile::Encoded encoded = file.encode();
    EXPECT_FALSE(encoded.bytes);
    EXPECT_FALSE(encoded.error.empty());
}

TEST(ProjectFile, NumbersAreWrittenInTheirShortestForm)
{
    // Shortest means the fewest digits that read back to the same double. The cases also fix where
    // exponents start: 0.0001 stays plain but 0.00001 becomes 1e-05, and 1e15 stays plain while
    // 9007199254740992, also sixteen digits long, is written with an exponent. Negative zero keeps
    // its sign.
    const std::pair<double, const char*> cases[] = {
        {0, "0"}, {-0.0, "-0"}, {8, "8"}, {12.5, "12.5"}, {0.1, "0.1"}, {-3.25, "-3.25"},
        {1.0 / 3, "0.3333333333333333"}, {0.0001, "0.0001"}, {0.00001, "1e-05"}, {1.5e-7, "1.5e-07"},
        {1e15, "1000000000000000"}, {9007199254740992.0, "9.007199254740992e+15"}, {1e16, "1e+16"},
        {3600.0 + 1.0 / 30, "3600.0333333333333"}, {7200, "7200"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(projectjson::formatNumber(value), text) << value;
}

TEST(ProjectFile, DatesMustBeInternetDateTime)
{
    // Offsets are resolved to an instant: 16:30 at +08:00 and 03:30 at -05:00 are both 08:30 UTC.
    // QDateTime equality compares instants, so the differing notations match. Seconds and a zone
    // are required, while fractions, impossible dates, hour 24, trailing characters and full-width
    // digits are refused.
    const std::pair<const char*, std::optional<QDateTime>> cases[] = {
        {"2025-03-01T08:30:00Z", march1st()},
        {"2025-03-01T16:30:00+08:00", march1st()},
        {"2025-03-01T03:30:00-05:00", march1st()},
        {"2025-03-01 08:30", std::nullopt},
        {"2025-03-01T08:30:00", std::nullopt},
        {"2025-03-01T08:30:00.5Z", std::nullopt},
        {"2025-03-01T08:30Z", std::nullopt},
        {"2025-02-30T08:30:00Z", std::nullopt},
        {"2025-03-01T24:30:00Z", std::nullopt},
        {"2025-03-01T08:30:00Z\n", std::nullopt},
        {"２０２５-03-01T08:30:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(projectjson::parseDate(text), expected) << text;
    // Milliseconds are cut off, not rounded: 08:30:00.999 is written as 08:30:00, not 08:30:01.
    EXPECT_EQ(projectjson::formatDate(march1st().addMSecs(999)), "2025-03-01T08:30:00Z");
}

TEST(ProjectFile, ReadsEachKeyOnItsOwnWithItsDefault)
{
    const QDateTime readingMoment = march1st().addDays(1);
    // Version 7 doesn't stop the other keys from being read. The entry has both an in/out pair of
    // 1 to 2 and a segment of 3 to 4, and the segment wins.
    const ProjectFile seven = decodeOrFail(R"({"version": 7, "name": "x", "savedAt": "2025-03-01T08:30:00Z",
        "sources": [{"path": "/a.mp4", "inPoint": 1, "outPoint": 2, "segments": [[3, 4]]}]})");
    EXPECT_EQ(seven.name, "x");
    EXPECT_EQ(seven.savedAt, march1st());
    ASSERT_EQ(seven.sources.size(), 1u);
    EXPECT_EQ(seven.sources[0].segmentPairs(), (std::vector<std::pair<double, double>>{{3, 4}}));

    // Three bad values side by side, each replaced by its own default: the unreadable date by the
    // reading moment, the numeric name by the untitled name, the string version by 1.
    const ProjectFile badDate = decodeOrFail(R"({"savedAt": "2025-03-01 08:30", "name": 5, "version": "1"})");
    EXPECT_EQ(badDate.savedAt, readingMoment);
    EXPECT_EQ(badDate.name, "未命名项目");
    EXPECT_EQ(badDate.version, 1);
    EXPECT_TRUE(badDate.sources.empty());

    const ProjectFile noDate = decodeOrFail(R"({"sources": null, "unknown": [1]})");
    EXPECT_EQ(noDate.savedAt, readingMoment);
    EXPECT_TRUE(noDate.sources.empty());
}

TEST(ProjectFile, DamagedSourcesDegradeToDefaults)
{
    // An element that is not an entry costs only itself.
    const ProjectFile mixed = decodeOrFail(R"({"sources": [{"path": "/a.mp4"}, 3, {"path": "/b.mp4"}]})");
    ASSERT_EQ(mixed.sources.size(), 3u);
    EXPECT_EQ(mixed.sources[0].path, "/a.mp4");
    // The element keeps its place in the list and its JSON text, so the entries after it don't
    // shift.
    EXPECT_EQ(mixed.sources[1].damaged, std::optional<std::string>("3"));
    EXPECT_EQ(mixed.sources[2].path, "/b.mp4");
    EXPECT_FALSE(mixed.sources[2].damaged);
    // A lone object where the array belongs is not taken as a list of one.
    EXPECT_TRUE(decodeOrFail(R"({"sources": {"path": "/a.mp4"}})").sources.empty());

    struct Case {
        const char* entry;
        std::vector<std::pair<double, double>> pairs;
    };
    // When no segment names a range, the in/out pair stands in as the single range; one usable
    // segment is enough to set that pair aside. Segments keep their written order, as [5, 6]
    // before [1, 2] shows. In ["a", 3, 4] the text is not skipped to reach 3 and 4, so that
    // element yields nothing.
    const Case cases[] = {
        {R"({"segments": [[1, 2, 3]]})", {{1, 2}}},
        {R"({"inPoint": 1.5, "outPoint": 9})", {{1.5, 9}}},
        {R"({"inPoint": 1.5, "outPoint": 9, "segments": []})", {{1.5, 9}}},
        {R"({"inPoint": 1.5, "outPoint": 9, "segments": null})", {{1.5, 9}}},
        {R"({"inPoint": 1.5, "outPoint": 9, "segments": [[1, "2"]]})", {{1.5, 9}}},
        {R"({"inPoint": 1.5, "outPoint": 9, "segments": [1, 2]})", {{1.5, 9}}},
        {R"({"inPoint": "1", "outPoint": true, "segments": [[0, 1], [4]]})", {{0, 1}}},
        {R"({"inPoint": 1, "outPoint": 2, "segments": [[4]]})", {{1, 2}}},
        {R"({"segments": [[5, 6], [1, 2]]})", {{5, 6}, {1, 2}}},
        // Segments in shapes other tools write: the first two numbers of an
        // array, the "in" and "out" of an object; what names no range is
        // passed over, the others still count.
        {R"({"segments": [[0.5, 1.5, "label"], [2, 3, {"colour": "red"}]]})", {{0.5, 1.5}, {2, 3}}},
        {R"({"segments": [{"in": 0.5, "out": 1.5}, {"inPoint": 2, "outPoint": 3}]})", {{0.5, 1.5}, {2, 3}}},
        {R"({"segments": [[0, 1], "x", {"in": 2}, ["a", 3, 4], [5, 6]]})", {{0, 1}, {5, 6}}},
        {R"({"inPoint": 1, "outPoint": 2, "segments": [{"start": 4, "end": 5}]})", {{1, 2}}},
    };
    for (const Case& c : cases) {
        // Adding 1 skips the opening brace of the case text so that a path can be put in front of
        // its members. Each case must therefore start with the brace itself and have at least one
        // member, or the joined text is not valid JSON.
        const std::string entry = std::string(R"({"path": "/v.mp4", )") + (c.entry + 1);
        const ProjectFile file = decodeOrFail(R"({"sources": [)" + entry + "]}");
        ASSERT_EQ(file.sources.size(), 1u) << c.entry;
        EXPECT_EQ(file.sources[0].path, "/v.mp4");
        EXPECT_FALSE(file.sources[0].damaged);
        EXPECT_EQ(file.sources[0].segmentPairs(), c.pairs) << c.entry;
    }
}

TEST(ProjectFile, DamagedElementsAreWrittenBackAsTheyStand)
{
    const ProjectFile read = decodeOrFail(R"({"sources": [
        {"path": "/a.mp4", "segments": [[0, 1]]},
        3, null, "text", [1, 2],
        {"odd": [1, {"x": "y/z", "n": 0.25}]},
        {"path": 7, "segments": [[2, 3]]},
        {"path": "/b.mp4"}]})");
    ASSERT_EQ(read.sources.size(), 8u);
    // Elements 1 to 6 are the ones without a usable path: four that aren't objects, an object with
    // no path, and one whose path is a number. The segments of the last don't save it.
    for (std::size_t i = 1; i <= 6; ++i)
        EXPECT_TRUE(read.sources[i].damaged) << i;

    const std::string written = *read.encode().bytes;
    // The kept text is compact with its keys sorted, so "n" comes before "x" although it was read
    // after it, and the slash in "y/z" stays unescaped.
    EXPECT_NE(written.find(R"({"odd":[1,{"n":0.25,"x":"y/z"}]})"), std::string::npos) << written;
    EXPECT_NE(written.find(R"({"path":7,"segments":[[2,3]]})"), std::string::npos) << written;
    const ProjectFile again = decodeOrFail(written);
    ASSERT_EQ(again.sources.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(again.sources[i].damaged, read.sources[i].damaged) << i;
        EXPECT_EQ(again.sources[i].path, read.sources[i].path) << i;
    }
    EXPECT_EQ(*again.sources[1].damaged, "3");
    EXPECT_EQ(*again.sources[2].damaged, "null");
    EXPECT_EQ(*again.sources[3].damaged, "\"text\"");
    EXPECT_EQ(*again.sources[4].damaged, "[1,2]");
}

TEST(ProjectFile, MembersItDoesNotKnowAreWrittenBackAsReadInKeyOrder)
{
    const ProjectFile read = decodeOrFail(R"({"colour": "red", "name": "n", "zoom": {"a/b": [1, 2.5]},
        "sources": [{"path": "/a.mp4", "note": "cut here", "a": null, "segments": [[0, 1]], "zz": [true]}],
        "version": 1})");
    // Unknown members are held as compact JSON text under their key; name, sources and version are
    // absent because they have fields of their own.
    EXPECT_EQ(read.otherKeys, (std::map<std::string, std::string>{{"colour", "\"red\""}, {"zoom", R"({"a/b":[1,2.5]})"}}));
    ASSERT_EQ(read.sources.size(), 1u);
    EXPECT_EQ(read.sources[0].otherKeys,
              (std::map<std::string, std::string>{{"a", "null"}, {"note", "\"cut here\""}, {"zz", "[true]"}}));

    const std::string written = *read.encode().bytes;
    // Unknown and known keys are merged into one alphabetical order. The in and out points appear
    // although the input had none, since they are written regardless.
    const std::vector<std::string> inOrder{"\"a\" : null", "\"inPoint\"", "\"note\" : \"cut here\"", "\"outPoint\"",
                                           "\"path\"", "\"segments\"", "\"zz\" : [true]"};
    std::size_t at = 0;
    for (const std::string& member : inOrder) {
        // Searching from the previous match makes a member that comes too early count as missing,
        // which is how the order is checked.
        const std::size_t found = written.find(member, at);
        ASSERT_NE(found, std::string::npos) << member << " in order in\n" << written;
        at = found;
    }
    EXPECT_LT(written.find("\"colour\""), written.find("\"name\""));
    EXPECT_GT(written.find("\"zoom\""), written.find("\"version\""));
    // The input had no savedAt, so the first read filled in the reading moment. That is a whole
    // second, so writing it loses nothing and the two projects compare equal.
    EXPECT_EQ(decodeOrFail(written), read);
}

TEST(ProjectFile, ADocumentReadOnlyInPartIsMarked)
{
    // Read in part: writing it back would lose or change something of it.
    struct Case {
        const char* text;
        bool fullyUnderstood;
        bool newerVersion = false;
    };
    const Case cases[] = {
        {R"({"version": 1, "sources": [{"path": "/a.mp4", "inPoint": 0, "outPoint": 1, "segments": [[0, 1]]}]})", true},
        {R"({"version": 1, "sources": [{"path": "/a.mp4"}, 3], "other": 1})", true},
        {R"({"sources": [{"path": "/a.mp4", "segments": []}], "name": 5, "savedAt": "yesterday"})", true},
        {R"({})", true},
        {R"({"sources": {"path": "/a.mp4"}})", false},
        {R"({"sources": "a.mp4"})", false},
        {R"({"sources": null})", false},
        {R"({"version": 2, "sources": [{"path": "/a.mp4"}]})", false, true},
        {R"({"version": 1.5})", false, true},
        {R"({"version": "2"})", false},
        {R"({"version": null})", false},
        {R"({"version": 0})", false},
        {R"({"sources": [{"path": "/a.mp4", "segments": [[0.5, 1.5, "label"]]}]})", false},
        {R"({"sources": [{"path": "/a.mp4", "segments": [[1, 2, 3]]}]})", false},
        {R"({"sources": [{"path": "/a.mp4", "segments": [{"in": 0.5, "out": 1.5}]}]})", false},
        {R"({"sources": [{"path": "/a.mp4", "segments": [[0, 1], [4]]}]})", false},
        {R"({"sources": [{"path": "/a.mp4", "segments": null}]})", false},
        {R"({"sources": [{"path": "/a.mp4", "inPoint": "1"}]})", false},
        // A key named twice, anywhere: the parser keeps one of the two.
        {R"({"sources": [{"path": "/a.mp4"}], "sources": [{"path": "/b.mp4"}]})", false},
        {R"({"sources": [{"path": "/a.mp4", "path": "/b.mp4"}]})", false},
        {R"({"sources": [{"path": "/a.mp4", "p\u0061th": "/b.mp4"}]})", false},
        {R"({"sources": [{"path": "/a.mp4", "note": {"k": 1, "k": 2}}]})", false},
        {R"({"\ud83c\udfac": 1, "🎬": 2})", false},
        // The same key in two objects, a key equal to a value, keys apart by an escape.
        {R"({"sources": [{"path": "/a.mp4"}, {"path": "/b.mp4", "note": "path"}]})", true},
        {R"({"sources": [{"path": "/a.mp4", "segments": [[0, 1]], "n\"ote": 1, "note": [{"note": 1}]}]})", true},
    };
    for (const Case& c : cases) {
        const ProjectFile::Decoded decoded = ProjectFile::decode(c.text, march1st());
        // A partly understood document still yields a project; the flags alone tell it apart.
        ASSERT_TRUE(decoded.file) << c.text;
        EXPECT_EQ(decoded.fullyUnderstood, c.fullyUnderstood) << c.text;
        EXPECT_EQ(decoded.newerVersion, c.newerVersion) << c.text;
    }
}

TEST(ProjectFile, ADocumentTooLargeToReadWhenIndentedIsWrittenCompact)
{
    ProjectFile file = twoSources();
    file.otherKeys["extra"] = R"({"k":[1,2]})";
    const std::size_t indented = file.encode().bytes->size();

    // The argument caps the size in bytes. One byte less than the indented form needs makes encode
    // switch to the compact form, without line breaks or spaces around colons but with the same
    // content.
    const ProjectFile::Encoded compact = file.encode(indented - 1);
    ASSERT_TRUE(compact.bytes) << compact.error;
    EXPECT_LT(compact.bytes->size(), indented - 1);
    EXPECT_EQ(compact.bytes->find('\n'), std::string::npos);
    EXPECT_EQ(compact.bytes->find(" : "), std::string::npos);
    EXPECT_EQ(decodeOrFail(*compact.bytes), file);

    // One byte below the compact size leaves no form that fits, so encode reports an error instead
    // of cutting the text short.
    const ProjectFile::Encoded tooLarge = file.encode(compact.bytes->size() - 1);
    EXPECT_FALSE(tooLarge.bytes);
    EXPECT_FALSE(tooLarge.error.empty());
}

TEST(ProjectFile, OnlyAnObjectAtTheTopIsAProject)
{
    // An array holding a valid project object is refused rather than unwrapped. Empty and cut-off
    // texts fail the same way, with no file and an error message, in contrast to {} above, which
    // reads as a project of defaults.
    for (const char* text : {"[]", "[{\"sources\": []}]", "not json", "", "{\"name\": ", "\"text\"", "12"}) {
        const ProjectFile::Decoded decoded = ProjectFile::decode(text, march1st());
        EXPECT_FALSE(decoded.file) << text;
        EXPECT_FALSE(decoded.error.empty()) << text;
    }
}
