#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

// Small file-system helpers for writing user files safely.
namespace files {

// True when both paths name the same existing file: same device and inode,
// following symbolic links. Catches hard links and symlinks that a path
// comparison misses.
bool sameFile(const std::filesystem::path& first, const std::filesystem::path& second);

struct TemporaryFile {
    std::filesystem::path path; // empty on failure
    int error = 0;              // negative errno on failure
    explicit operator bool() const { return !path.empty(); }
};

// Creates a new, empty, uniquely named hidden file in the folder of `target`,
// so that a finished result can be renamed over `target` atomically. Its name
// (at most 80 bytes) fits whatever the length of the target's.
TemporaryFile createTemporaryBeside(const std::filesystem::path& target);

// Renames `from` to `to` unless something is already at `to`: then nothing
// changes and -EEXIST comes back. 0 on success, else a negative errno.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Permission bits a file created now would get: 0666 less the process umask.
mode_t newFileMode();

// errno as text ("No space left on device").
std::string errnoText(int error);

} // namespace files
