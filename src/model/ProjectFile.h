#pragma once

#include <QDateTime>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A project on disk: the source list with every source's segments, as one
// JSON document. The same document is the autosave file, a saved project and
// the data backup. It stores file paths, never media.
struct ProjectFile {
    // One source of the list.
    struct Entry {
        std::string path;   // absolute, standardized, symbolic links not resolved
        double inPoint = 0;  // the active segment, for files without "segments"
        double outPoint = 0;
        std::optional<std::vector<std::vector<double>>> segments; // each [In, Out]
        // An element of "sources" that is not an entry (not an object, or
        // without a "path" string): its compact JSON text, written back as it
        // stands; the other fields are unused then.
        std::optional<std::string> damaged;
        // Members this program does not know, by name: their compact JSON
        // text as read, written back among the others in key order.
        std::map<std::string, std::string> otherKeys;

        // The (In, Out) pairs this entry stands for: one per segment that
        // was read, else the single pair ("inPoint", "outPoint").
        std::vector<std::pair<double, double>> segmentPairs() const;

        bool operator==(const Entry&) const = default;
    };

    int64_t version = currentVersion;
    QDateTime savedAt = QDateTime::currentDateTimeUtc();
    std::string name = untitledName();
    std::vector<Entry> sources;
    // Top-level members this program does not know, as for an entry.
    std::map<std::string, std::string> otherKeys;

    static std::string untitledName() { return "未命名项目"; }
    static constexpr const char* fileExtension = "velmora";
    static constexpr const char* autosaveFileName = "autosave.velmora";
    // The format version this program writes and the newest it understands.
    static constexpr int64_t currentVersion = 1;
    // The largest project file read; no larger one is ever written.
    static constexpr std::size_t maxFileBytes = std::size_t{256} << 20;

    // The document as written: UTF-8, two-space indentation, one member or
    // element per line, `"key" : value`, keys sorted, "/" escaped as "\/",
    // dates in UTC with whole seconds. A document that would be larger than
    // maxBytes in that form is written compact (the same members, no
    // whitespace), so that it still reads back. Fails on a number that JSON
    // cannot hold (infinite or not a number) and on a document larger than
    // maxBytes even compact.
    struct Encoded {
        std::optional<std::string> bytes;
        std::string error;
    };
    Encoded encode(std::size_t maxBytes = maxFileBytes) const;

    // Reads a document leniently, key by key: a wrong type, a null or a
    // missing key gives that key's default; a segment is read from its first
    // two elements when they are numbers, or from an object's numeric "in"
    // and "out" ("inPoint" and "outPoint"); an element of "sources" that is
    // not an entry is kept as a damaged one; members of other names are kept
    // as read; only bytes that are not a JSON object at the top fail the
    // read. `now` stands in for a missing date.
    struct Decoded;
    static Decoded decode(std::string_view bytes, const QDateTime& now);

    bool operator==(const ProjectFile&) const = default;
};

struct ProjectFile::Decoded {
    std::optional<ProjectFile> file;
    std::string error;
    // False when writing the file back would lose or change what it holds:
    // a "version" other than currentVersion, a "sources" that is not an
    // array, or an entry member of another type or shape than the program
    // writes (a segment with a label, an object segment, an In that is a
    // text), or an object that names one key twice. What could be read is
    // in `file` all the same.
    bool fullyUnderstood = true;
    // Of those, a file whose "version" is a number above currentVersion:
    // written by a newer program.
    bool newerVersion = false;
};

namespace projectjson {

// A number the way the document writes it: the shortest text that reads back
// to the same double, without a trailing ".0", in exponent form below 1e-4 and
// from 2^53 up ("1e-05", "1e+16").
std::string formatNumber(double value);

// "2025-03-01T08:30:00Z": UTC, whole seconds.
std::string formatDate(const QDateTime& date);

// The internet date-time form only: date, "T", time with seconds, and "Z" or
// an offset such as "+08:00"; no fractional seconds. Anything else: none.
std::optional<QDateTime> parseDate(std::string_view text);

// True when an object anywhere in the JSON text names one key twice (escapes
// read: "p\u0061th" is "path"). A parser keeps one of the two, so the file
// would lose the other by being written back. `json` must be valid JSON.
bool hasDuplicateKeys(std::string_view json);

} // namespace projectjson
