#pragma once

#include <filesystem>
#include <string>
#include <vector>
#include <sys/types.h>

// Small file-system helpers for writing user files safely.
namespace files {

// True when both paths name the same existing file: same device and inode,
// following symbolic links. Catches hard links and symlinks that a path
// comparison misses.
bool sameFile(const std::filesystem::path& first, const std::filesystem::path& second);

struct LinkEnd {
    std::filesystem::path path; // where the links lead
    int error = 0;              // negative errno when they lead nowhere (-ELOOP)
};

// Where `path` leads when its last part is a symbolic link, following a chain
// of them to its end; `path` itself when it is no link. The end need not
// exist yet. Dotfile managers keep a user's files elsewhere and link them in:
// a file written in place of the link would part from the one it stood for.
LinkEnd followLinks(const std::filesystem::path& path);

// The longest start of `text` of at most `maxBytes` bytes that does not cut
// a UTF-8 character in two.
std::string utf8Prefix(const std::string& text, std::size_t maxBytes);

// The mkstemp() template ("XXXXXX" last) for a hidden temporary file in the
// folder of `target`: "." + at most 64 bytes of the target's name, cut on a
// UTF-8 character boundary, + ".velmora-XXXXXX". Never over 80 bytes, so it
// fits the file-name limit whatever the length of the target's name.
std::string temporaryTemplateBeside(const std::filesystem::path& target);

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

// The same relative to folder descriptors (AT_FDCWD for the working folder).
// Works where the file system has neither RENAME_NOREPLACE nor hard links
// (NFS, SMB, many FUSE mounts): there `to` is first taken by an empty file
// of ours, which only an exclusive create can do, and `from` is renamed over
// it once it is seen to be still ours. A name the file system refuses comes
// back as the error of creating a file by that name (EINVAL on FAT, exFAT
// and NTFS for ':' '?' '*' and the like).
int renameNoReplaceAt(int fromFolder, const std::string& from, int toFolder, const std::string& to);

// Something unreadable is kept beside its name, never over an earlier copy:
// the n-th copy (from 1) of `name` is "<name>.unreadable", then
// "<name>.unreadable-2", ... up to kMostAsideCopies. A name too long for the
// suffix as a file name (255 bytes) gives up its end. Files and stored keys
// are named alike.
inline constexpr int kMostAsideCopies = 999;
std::string asideName(const std::string& name, int n);

struct MovedAside {
    std::filesystem::path movedTo; // empty on failure
    int error = 0;                 // negative errno, -EEXIST when every name is taken
};

// Renames a file that must not be written over (damaged, unreadable) beside
// itself to the first free asideName, never over another file.
MovedAside moveAside(const std::filesystem::path& target);

// Permission bits a file created now would get: 0666 less the process umask.
mode_t newFileMode();

// Makes a write past the file-size limit fail with EFBIG instead of killing
// the process with SIGXFSZ. Process-wide; cheap to call again.
void ignoreFileSizeSignal();

// Creates `folder` and the missing folders above it, and removes again (when
// still empty) those it created unless release() is called. Reports the first
// failure's errno (negative) in `error`.
class CreatedFolders {
public:
    explicit CreatedFolders(const std::filesystem::path& folder);
    ~CreatedFolders();
    CreatedFolders(const CreatedFolders&) = delete;
    CreatedFolders& operator=(const CreatedFolders&) = delete;
    void release() { created_.clear(); }
    int error() const { return error_; }

private:
    std::vector<std::filesystem::path> created_; // outermost first
    int error_ = 0;
};

// Readies a folder that the desktop keeps for the user (the Desktop,
// Downloads) to take a file: there already, or made when it is missing as
// the home folder's own sub-folder (one level, in a home that is there).
// One that the user's settings put anywhere else is never made: renamed, or
// on a drive that is not mounted, it would come back at its old path, on
// whatever disk holds that path now. 0, or the negative errno of why not
// (-ENOENT: it is gone).
int readyHomeFolder(const std::filesystem::path& folder, const std::filesystem::path& home);

// errno as text ("No space left on device").
std::string errnoText(int error);

} // namespace files
