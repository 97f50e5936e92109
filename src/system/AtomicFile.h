#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Files the user cares about are never written in place: the bytes go to a
// new file in the target's own folder (files::PendingFile: unnamed where the
// file system allows), are flushed to disk, and the new file takes the
// target's name atomically. A crash or a full disk at any moment leaves
// either the previous file or the new one, never a mix. A temporary is left
// only by a process killed on the named road, or in the instant between the
// two steps that replace a file (see PendingFile); the next write of the
// same file removes it. A target that is a symbolic link is left in place:
// the file it leads to is replaced, from that file's own folder.
namespace atomicfile {

struct WriteResult {
    bool ok = false;
    std::string error; // short English reason with the system's error text
    explicit operator bool() const { return ok; }
};

// Where a write has got to; handed to the test hook before each step.
enum class Stage { Writing, Syncing, Renaming };

struct WriteOptions {
    // Called before each chunk is written (with the bytes written so far),
    // before the flush and before the rename. Tests use it to fail or end the
    // process at a chosen moment; returning false makes the write fail there.
    std::function<bool(Stage stage, std::size_t bytesWritten)> hook;
    std::size_t chunkBytes = 1 << 16;
    // Off: the named, locked temporary even where the file system offers
    // unnamed files (tests look at that road with it).
    bool allowUnnamed = true;
    // Permission bits of the new file; unset: those of the file it replaces,
    // else what any program creating it would give it.
    std::optional<unsigned> mode;
    // On: a name that is a symbolic link stays one, and the file it leads to
    // is replaced, from a temporary in that file's own folder. For the user's
    // own files, which dotfile managers keep elsewhere and link in. Off: the
    // link itself is replaced and what it led to is never touched, as files
    // at names another program could have planted must be.
    bool followLinks = false;
};

WriteResult write(const std::filesystem::path& target, std::string_view bytes,
                  const WriteOptions& options = {});

struct NewFileResult {
    bool ok = false;
    std::string name;  // the file name the bytes went to
    std::string error; // short English reason with the system's error text
    explicit operator bool() const { return ok; }
};

// Writes a new file in folder that never takes the place of another: the
// bytes go to a temporary file first, and its final step refuses to replace
// (rename without replace, else a hard link). nameFor gives the name to try,
// called again after each name found taken, by anyone and at any moment;
// it gives none to give up.
NewFileResult writeNew(const std::filesystem::path& folder, std::string_view bytes,
                       const std::function<std::optional<std::string>()>& nameFor);

struct ReadResult {
    std::optional<std::string> bytes;
    std::string error;
    explicit operator bool() const { return bytes.has_value(); }
};

// Reads a whole file that a path from outside names: regular files only (a
// FIFO or a device never blocks or streams forever), at most maxBytes.
ReadResult readRegularFile(const std::filesystem::path& path,
                           std::size_t maxBytes = std::size_t{256} << 20);

} // namespace atomicfile
