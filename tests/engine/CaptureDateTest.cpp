// The capture date in the movie header, read and written on byte fixtures
// built here, and the metadata fallback on generated movies.
#include "engine/CaptureDate.h"
#include "engine/DateText.h"
#include "support/Fixtures.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// 66 years of 365 days and 17 leap days are 24107 days, times 86400 s.
constexpr uint64_t kEpochOffset = 2082844800; // 1904 to 1970, seconds

// A text that does not parse fails the running test but still yields a default time, so the
// remaining checks go on.
CaptureTime utc(const char* text)
{
    const auto date = parseDateText(text);
    EXPECT_TRUE(date.has_value()) << text;
    return date.value_or(CaptureTime{});
}

// Converts a date to the count a movie header stores. For 2024-01-01 that is 1704067200 +
// 2082844800 = 3786912000. A date between 1904 and 1970 has a negative count before the addition;
// the unsigned sum wraps back to the right value.
uint64_t headerSeconds(const char* text)
{
    return static_cast<uint64_t>(floor<seconds>(utc(text).time_since_epoch()).count()) + kEpochOffset;
}

// The most significant byte comes first: 600 in 4 bytes is 00 00 02 58. A value too large for the
// width loses its high bytes, and the width may be at most 8, or the shift would exceed the 64-bit
// value.
std::string bigEndian(uint64_t value, int width)
{
    std::string bytes;
    for (int i = width - 1; i >= 0; --i)
        bytes.push_back(static_cast<char>(value >> (8 * i)));
    return bytes;
}

// The size field counts its own 4 bytes and the 4 letters of the type, so a payload of 100 bytes
// gives 108. The type must have exactly four characters, or the boxes after it are misread.
std::string box(const std::string& type, const std::string& payload)
{
    return bigEndian(8 + payload.size(), 4) + type + payload;
}

// A movie header with the given times; the fields after them are filler.
std::string mvhd(int version, uint64_t creation, uint64_t modification)
{
    // Only version 1 has 8-byte times; any other number, such as the 7 used below, is laid out
    // with 4-byte ones.
    const int width = version == 1 ? 8 : 4;
    std::string payload = std::string(1, static_cast<char>(version)) + std::string(3, '\0');
    // Four bytes of version and flags precede the times, so the creation time starts 12 bytes into
    // the finished box and the modification time follows it directly.
    payload += bigEndian(creation, width) + bigEndian(modification, width);
    payload += bigEndian(600, 4) + bigEndian(1200, width) + std::string(80, '\x01');
    return box("mvhd", payload);
}

// The movie box comes last, so the given header also ends the file. Tests that find the header by
// counting back from the end depend on this order.
std::string movie(const std::string& header)
{
    return box("ftyp", "isom\0\0\0\0isom") + box("mdat", std::string(100, '\x7f')) + box("moov", header);
}

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of its statement, so the bytes are in the file before
// the path is returned.
fs::path writeFile(const std::string& name, const std::string& bytes)
{
    const fs::path path = testsupport::freshFolder("date") / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Set "now" for the plausibility rule.
const CaptureTime kNow = utc("2026-06-01T00:00:00Z");

// An empty expected value means that no date may be read from these bytes.
struct ReadCase {
    const char* name;
    std::string bytes;
    std::optional<CaptureTime> expected;
};

// Both ends of the plausible range are exclusive: 1990-01-01 00:00:00 is refused and one second
// later accepted. With "now" at 2026-06-01, 2027-05-31 is accepted and 2027-06-01 refused.
TEST(CaptureDate, ReadsOnlyPlausibleHeaderTimes)
{
    const uint64_t y2024 = 3786912000; // 2024-01-01 00:00:00 UTC
    ASSERT_EQ(headerSeconds("2024-01-01T00:00:00Z"), y2024);
    const std::string plainHeader = mvhd(0, y2024, y2024);
    // In the "zero" case a plausible modification time does not stand in for the missing creation
    // time. The later cases bend the box sizes: 0 means up to the end of the file, and 1 means
    // that a 64-bit size follows the type. That size counts its 16 header bytes, so 16 + 4 covers
    // "abcd" and the walk lands on the movie box. A size smaller than the box's own header, or one
    // past the end of the file, ends the search without a date, even when a good movie box
    // follows.
    const ReadCase cases[] = {
        {"version 1", movie(mvhd(1, y2024, 0)), utc("2024-01-01T00:00:00Z")},
        {"version 0", movie(mvhd(0, y2024, 0)), utc("2024-01-01T00:00:00Z")},
        {"other version reads 32 bits", movie(mvhd(7, y2024, 0)), utc("2024-01-01T00:00:00Z")},
        {"zero", movie(mvhd(1, 0, y2024)), std::nullopt},
        {"1985", movie(mvhd(0, headerSeconds("1985-06-01T00:00:00Z"), 0)), std::nullopt},
        {"exactly 1990", movie(mvhd(0, headerSeconds("1990-01-01T00:00:00Z"), 0)), std::nullopt},
        {"just after 1990", movie(mvhd(0, headerSeconds("1990-01-01T00:00:01Z"), 0)), utc("1990-01-01T00:00:01Z")},
        {"within a year from now", movie(mvhd(1, headerSeconds("2027-05-31T00:00:00Z"), 0)), utc("2027-05-31T00:00:00Z")},
        {"a year from now", movie(mvhd(1, headerSeconds("2027-06-01T00:00:00Z"), 0)), std::nullopt},
        {"largest 64-bit time", movie(mvhd(1, UINT64_MAX, 0)), std::nullopt},
        {"16 bytes", movie(plainHeader).substr(0, 16), std::nullopt},
        {"no moov", box("ftyp", "isom") + box("mdat", plainHeader), std::nullopt},
        {"moov without mvhd", movie(box("trak", std::string(64, '\0'))), std::nullopt},
        {"mvhd cut short", box("ftyp", "isom") + box("moov", plainHeader.substr(0, 14)), std::nullopt},
        {"moov to the end of the file",
            box("ftyp", "isom") + bigEndian(0, 4) + "moov" + plainHeader, utc("2024-01-01T00:00:00Z")},
        {"box shorter than its header", box("ftyp", "isom") + bigEndian(4, 4) + "free" + box("moov", plainHeader),
            std::nullopt},
        {"box past the end", box("ftyp", "isom") + bigEndian(1 << 20, 4) + "mdat" + box("moov", plainHeader),
            std::nullopt},
        {"moov past the end", box("ftyp", "isom") + bigEndian(1 << 20, 4) + "moov" + plainHeader, std::nullopt},
        {"64-bit size below 16", box("ftyp", "isom") + bigEndian(1, 4) + "mdat" + bigEndian(8, 8) + box("moov", plainHeader),
            std::nullopt},
        {"64-bit size", box("ftyp", "isom") + bigEndian(1, 4) + "mdat" + bigEndian(16 + 4, 8) + "abcd" + box("moov", plainHeader),
            utc("2024-01-01T00:00:00Z")},
    };
    for (const ReadCase& c : cases) {
        const fs::path path = writeFile("case.mp4", c.bytes);
        EXPECT_EQ(mp4CreationDate(path, kNow), c.expected) << c.name;
    }
}

// The header is the movie box's own "mvhd" child: the same letters in a title
// (or any box before it) are data, however far the real header lies.
TEST(CaptureDate, WalksToTheMovieHeaderBoxPastItsLettersInMetadata)
{
    const std::string header = mvhd(0, 3786912000, 3786912000);
    const std::string title = box("udta", box("\xa9nam", std::string(4, '\0') + "my mvhd\x01\0\0\0\xff\xff\xff\xff\xff\xff\xff\xff tape"));
    const std::string far = box("free", std::string(5 * 1024 * 1024, '\0'));
    // The second round puts 5 MiB in front of the title, so looking at just the beginning of the
    // file would not reach the header.
    for (const std::string& before : {title, far + title}) {
        const std::string bytes = movie(before + header);
        const fs::path path = writeFile("titled.mp4", bytes);
        EXPECT_EQ(mp4CreationDate(path, kNow), utc("2024-01-01T00:00:00Z"));
        ASSERT_TRUE(setMP4CreationDate(path, utc("2023-05-06T07:08:09Z")));
        EXPECT_EQ(mp4CreationDate(path, kNow), utc("2023-05-06T07:08:09Z"));
        const std::string after = contents(path);
        ASSERT_EQ(after.size(), bytes.size());
        // The header is the last thing in the file, so its start is the file size less its own.
        // Adding 12 skips the size, the type, and the version and flags.
        const size_t field = bytes.size() - header.size() + 12;
        EXPECT_EQ(after.substr(0, field), bytes.substr(0, field)) << "nothing before the header's times changes";
        // The 8 bytes left out are the two 4-byte times of a version 0 header; what follows them
        // must be unchanged too.
        EXPECT_EQ(after.substr(field + 8), bytes.substr(field + 8));
    }
    // Letters inside a child box are no header when no "mvhd" box follows.
    EXPECT_FALSE(mp4CreationDate(writeFile("only-title.mp4", movie(title)), kNow).has_value());
}

// A camera file: several gigabytes of media data in a box with a 64-bit
// size, then the movie box. Written sparse, so it takes no disk space.
TEST(CaptureDate, SkipsAHugeMediaBoxByItsSixtyFourBitSize)
{
    const fs::path path = testsupport::freshFolder("huge") / "camera.mov";
    // 5 GiB does not fit a 32-bit size field, so the box below has to carry the marker 1 and a
    // 64-bit size.
    const uint64_t mediaBytes = 5ull * 1024 * 1024 * 1024;
    {
        std::ofstream out(path, std::ios::binary);
        out << box("ftyp", "qt  \0\0\0\0qt  ") << bigEndian(1, 4) << "mdat" << bigEndian(mediaBytes, 8);
        // The size counts the box's 16 header bytes, so the next box starts at the end of the
        // first box plus mediaBytes, with nothing more to add. Seeking there leaves a hole instead
        // of writing media data.
        out.seekp(static_cast<std::streamoff>(box("ftyp", "qt  \0\0\0\0qt  ").size() + mediaBytes));
        out << box("moov", mvhd(0, 3786912000, 3786912000));
        ASSERT_TRUE(out.good());
    }
    EXPECT_EQ(mp4CreationDate(path, kNow), utc("2024-01-01T00:00:00Z"));
    const uintmax_t size = fs::file_size(path);
    // The date is written in place: the size must stay the same, and the new date must be readable
    // at the far end of the file.
    EXPECT_TRUE(setMP4CreationDate(path, utc("2023-05-06T07:08:09Z")));
    EXPECT_EQ(fs::file_size(path), size);
    EXPECT_EQ(mp4CreationDate(path, kNow), utc("2023-05-06T07:08:09Z"));
}

// One attempt to stamp a date; when written is false, value is not used and the file must keep its
// old bytes.
struct WriteCase {
    const char* name;
    int version;
    const char* date;
    bool written;
    uint64_t value; // expected in both fields when written
};

TEST(CaptureDate, WritingChangesExactlyTheTwoTimes)
{
    // The largest 32-bit count, 4294967295 s after 1904, is 2040-02-06 06:28:15. One second more
    // fits only a version 1 header, so version 0 must refuse it rather than wrap to 1904. A date
    // before 1904 would be negative and is stored as 0.
    const WriteCase cases[] = {
        {"version 1, same date", 1, "2024-01-01T00:00:00Z", true, 3786912000},
        {"version 1, after 2040", 1, "2041-01-01T00:00:00Z", true, headerSeconds("2041-01-01T00:00:00Z")},
        {"version 0", 0, "2023-05-06T07:08:09Z", true, headerSeconds("2023-05-06T07:08:09Z")},
        {"version 0, last second", 0, "2040-02-06T06:28:15Z", true, 0xFFFFFFFFu},
        {"version 0, first second too late", 0, "2040-02-06T06:28:16Z", false, 0},
        {"before 1904 writes zero", 0, "1900-01-01T00:00:00Z", true, 0},
    };
    for (const WriteCase& c : cases) {
        const int width = c.version == 1 ? 8 : 4;
        // The two old times differ, and both differ from most new values, so a write that updates
        // just one field is noticed.
        const std::string before = movie(mvhd(c.version, 3786912000, 3786912111));
        const fs::path path = writeFile("stamp.mp4", before);
        EXPECT_EQ(setMP4CreationDate(path, utc(c.date)), c.written) << c.name;
        std::string expected = before;
        if (c.written) {
            // The four letters and four bytes of version and flags lie between the match and the
            // creation time.
            const size_t field = before.find("mvhd") + 8;
            expected.replace(field, static_cast<size_t>(width), bigEndian(c.value, width));
            expected.replace(field + static_cast<size_t>(width), static_cast<size_t>(width), bigEndian(c.value, width));
        }
        // Comparing whole files also catches a stray change elsewhere, and for a refused date any
        // change at all.
        EXPECT_EQ(contents(path), expected) << c.name;
    }
}

// A track whose track header and media header carry the given times, with
// filler where their other fields lie.
std::string trak(int tkhdVersion, int mdhdVersion, uint64_t time)
{
    // Builds either kind of track header: version and flags, the same time twice, then filler. The
    // time fields are 8 bytes wide for version 1 and 4 otherwise.
    const auto header = [time](const char* type, int version, int rest) {
        const int width = version == 1 ? 8 : 4;
        return box(type, std::string(1, static_cast<char>(version)) + std::string(3, '\0') + bigEndian(time, width)
                             + bigEndian(time, width) + std::string(static_cast<size_t>(rest), '\x02'));
    };
    return box("trak", header("tkhd", tkhdVersion, 60) + box("edts", std::string(16, '\x03'))
                           + box("mdia", header("mdhd", mdhdVersion, 8) + box("hdlr", std::string(24, '\x04'))));
}

// Every track says the capture date too: a reader that takes the date of a
// track (ffprobe's stream creation_time, a photo library) finds no export time.
TEST(CaptureDate, WritesTheDateIntoEveryTrackAsWell)
{
    const uint64_t exported = headerSeconds("2026-05-01T10:00:00Z");
    // The versions are mixed, so the two widths occur side by side in one movie, and a box that is
    // no track lies between the tracks.
    const std::string before
        = movie(mvhd(0, exported, exported) + trak(0, 0, exported) + box("udta", std::string(12, '\x05'))
                + trak(1, 0, exported) + trak(0, 1, exported));
    std::vector<std::pair<size_t, int>> fields; // offset, width of each creation time
    // Starts at the movie header and jumps to whichever track or media header comes next. npos is
    // the largest size_t, so min() takes the type still found and ends the loop when neither is
    // left. The filler bytes contain no letters, so the search cannot match inside them.
    for (size_t at = before.find("mvhd"); at != std::string::npos;) {
        const int width = before[at + 4] == 1 ? 8 : 4;
        fields.emplace_back(at + 8, width);
        const size_t tkhd = before.find("tkhd", at + 1);
        const size_t mdhd = before.find("mdhd", at + 1);
        at = std::min(tkhd, mdhd);
    }
    // One movie header, and two headers for each of three tracks.
    ASSERT_EQ(fields.size(), 7u);

    const struct {
        const char* date;
        bool written;
    } cases[] = {
        {"2019-07-08T09:10:11Z", true},
        // A 32-bit header cannot hold it: no field changes, not even the 64-bit ones.
        {"2041-01-01T00:00:00Z", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        const fs::path path = writeFile("tracks.mp4", before);
        EXPECT_EQ(setMP4CreationDate(path, utc(c.date)), c.written);
        std::string expected = before;
        if (c.written) {
            for (const auto& [offset, width] : fields) {
                const std::string value = bigEndian(headerSeconds(c.date), width);
                expected.replace(offset, static_cast<size_t>(width), value);
                expected.replace(offset + static_cast<size_t>(width), static_cast<size_t>(width), value);
            }
        }
        EXPECT_EQ(contents(path), expected);
    }

    // A track header cut short: the movie is not stamped at all.
    const std::string cut = movie(mvhd(0, exported, exported) + box("trak", box("tkhd", std::string(6, '\0'))));
    const fs::path path = writeFile("cut.mp4", cut);
    EXPECT_FALSE(setMP4CreationDate(path, utc("2019-07-08T09:10:11Z")));
    EXPECT_EQ(contents(path), cut);
}

TEST(CaptureDate, WritesNothingWhereItCannot)
{
    const CaptureTime date = utc("2024-01-01T00:00:00Z");
    // The modification time would lie past the end of the file.
    const std::string header = mvhd(0, 3786912000, 0);
    // 16 bytes of the header are its size, type, version and flags, and the creation time. The
    // creation time alone could be written, but a half-stamped header is not allowed.
    const std::string shortHeader = box("ftyp", "isom") + box("moov", header.substr(0, 16));
    const std::string shortBytes = shortHeader;
    const fs::path truncated = writeFile("short.mp4", shortBytes);
    EXPECT_FALSE(setMP4CreationDate(truncated, date));
    EXPECT_EQ(contents(truncated), shortBytes);

    const fs::path tiny = writeFile("tiny.mp4", movie(header).substr(0, 16));
    EXPECT_FALSE(setMP4CreationDate(tiny, date));
    EXPECT_EQ(fs::file_size(tiny), 16u);

    const fs::path folder = testsupport::freshFolder("odd");
    EXPECT_FALSE(setMP4CreationDate(folder / "missing.mp4", date));
    // A failed write must not leave a new, empty file behind.
    EXPECT_FALSE(fs::exists(folder / "missing.mp4"));
    // A FIFO with a movie's name must not block.
    ASSERT_EQ(::mkfifo((folder / "pipe.mp4").c_str(), 0600), 0);
    // Nobody has the other end open, so an ordinary blocking open would wait here for good.
    // Reading, writing and the metadata fallback are each tried.
    EXPECT_FALSE(mp4CreationDate(folder / "pipe.mp4").has_value());
    EXPECT_FALSE(setMP4CreationDate(folder / "pipe.mp4", date));
    EXPECT_FALSE(creationDate(folder / "pipe.mp4").has_value());
}

TEST(CaptureDate, FallsBackToMetadataItems)
{
    // The header's time is 0 in both; the items carry the date.
    EXPECT_EQ(creationDate(testsupport::fixture("dated-apple.mov")), utc("2023-05-05T23:08:09Z"));
    EXPECT_EQ(creationDate(testsupport::fixture("dated-day.mp4")), utc("2021-02-03T04:05:06Z"));
    EXPECT_FALSE(creationDate(testsupport::fixture("mpeg4.m4v")).has_value());
    EXPECT_FALSE(creationDate(testsupport::fixture("h264.m2ts")).has_value());

    // A plausible header time wins over the item; an implausible one does not.
    const fs::path folder = testsupport::freshFolder("fallback");
    const fs::path copy = folder / "dated.mov";
    fs::copy_file(testsupport::fixture("dated-apple.mov"), copy);
    // The copy is stamped, so the shared fixture keeps its zero header time for other tests.
    ASSERT_TRUE(setMP4CreationDate(copy, utc("2022-01-02T03:04:05Z")));
    EXPECT_EQ(creationDate(copy), utc("2022-01-02T03:04:05Z"));
    // Writing has no plausibility rule: 1985 is stored, but reading refuses it as earlier than
    // 1990. The item's date then comes back, which also shows that stamping the header left the
    // item alone.
    ASSERT_TRUE(setMP4CreationDate(copy, utc("1985-01-01T00:00:00Z")));
    EXPECT_FALSE(mp4CreationDate(copy).has_value());
    EXPECT_EQ(creationDate(copy), utc("2023-05-05T23:08:09Z"));
}

TEST(DateText, ParsesInternetTimesThenNumericZonesWithoutColon)
{
    // The offset is subtracted to get UTC: 07:08:09 at +08:00 is 23:08:09 on the day before, and
    // at -0530 it is 12:38:09. The last entry crosses from a leap day into March.
    const std::pair<const char*, const char*> accepted[] = {
        {"2023-05-06T07:08:09Z", "2023-05-06T07:08:09Z"},
        {"2023-05-06T07:08:09+08:00", "2023-05-05T23:08:09Z"},
        {"2023-05-06T07:08:09+0800", "2023-05-05T23:08:09Z"},
        {"2023-05-06T07:08:09-0530", "2023-05-06T12:38:09Z"},
        {"2024-02-29T23:59:59-01:00", "2024-03-01T00:59:59Z"},
    };
    for (const auto& [text, expected] : accepted) {
        const auto date = parseDateText(text);
        ASSERT_TRUE(date.has_value()) << text;
        // Comparing the text checks formatDateUtc as well, which writes UTC with a final Z.
        EXPECT_EQ(formatDateUtc(*date), expected) << text;
    }
    // Parsing is strict: the zone is required, fractions of a second and trailing blanks are
    // refused, and so are days or hours that do not exist. Full-width digits do not count as
    // digits, and the year 9999 is refused although it is well formed.
    for (const char* text : {"", "2023", "2023-05-06", "2023-05-06T07:08:09", "2023-05-06 07:08:09Z",
             "2023-05-06T07:08:09.5Z", "2023-02-30T00:00:00Z", "2023-05-06T24:00:00Z", "2023-05-06T07:08:09+08",
             "2023-05-06T07:08:09+08:00 ", "2023-05-06T07:08:09+08:0", "１９９９-05-06T07:08:09Z", "9999-01-01T00:00:00Z"})
        EXPECT_FALSE(parseDateText(text).has_value()) << text;
}

} // namespace
