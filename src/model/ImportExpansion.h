#pragma once

#include <QStringView>
#include <string>
#include <string_view>
#include <vector>

// The first stage of an import: what the user dropped or chose, turned into
// the ordered list of movie files worth probing. File system only; never the
// model. Safe on any thread.
namespace importexpansion {

// True when the path's extension, lower-cased, is one of videoExtensions()
// (a name that only starts with a dot, ".mp4", has no extension).
bool hasVideoExtension(const std::string& path);

struct Expansion {
    std::vector<std::string> files; // candidates in file-name order, or as given
    int skipped = 0;                // files given directly that are not movies
    int undecodable = 0;            // movies whose names are not UTF-8: left out, counted
};

// Folders are walked at any depth, leaving out hidden files and folders,
// without following symbolic links to folders and passing over folders that
// cannot be read; only regular files with a movie extension are kept, and
// non-movie files inside folders are not counted. A path that does not exist
// is passed over. Duplicates (same standardized path) are kept once, then the
// list is sorted by file name in natural order. With `keepGivenOrder` (a
// reopened project) the given order stands and only what a folder holds is
// sorted, among itself.
Expansion expandImportURLs(const std::vector<std::string>& paths, bool keepGivenOrder = false);

// The path made absolute with "." and ".." removed and no trailing slash;
// symbolic links are not resolved.
std::string standardizedPath(const std::string& path);
// True when standardizedPath() would return the path unchanged: absolute, no
// empty, "." or ".." component, no trailing slash (and, for text, valid UTF-16).
bool isStandardized(std::string_view path);
bool isStandardized(QStringView path);

// File-name order as a file manager shows it: runs of digits compare by
// value ("a9" before "a10"), letters without regard to case.
bool naturalLess(const std::string& a, const std::string& b);

} // namespace importexpansion
