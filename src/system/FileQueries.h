#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// Small questions an export asks of the file system, each one system call.
// None throws; a query that fails answers with nothing (or false).
namespace files {

using FileTime = std::chrono::system_clock::time_point;

// The file's creation date: the earlier of its birth time (statx, where the
// file system records one) and its modification time. Follows symbolic links.
std::optional<FileTime> creationTime(const std::string& path);

// Sets the file's modification time, leaving its access time as it is. Linux
// cannot set a birth time, so this is where a carried-over creation date goes.
bool setModificationTime(const std::string& path, FileTime time);

// Bytes an ordinary user may still write on the volume holding `path`
// (statvfs: available blocks times the fragment size); nothing when the
// volume reports no size at all (0 blocks).
std::optional<int64_t> freeBytes(const std::string& path);

// The current user may create files in the folder (access W_OK).
bool isWritable(const std::string& path);

// The path names a folder (following symbolic links).
bool isDirectory(const std::string& path);

// Anything at all is at the path, a dangling symbolic link included.
bool entryExists(const std::string& path);

// The size of the file at `path`; nothing when it cannot be read.
std::optional<int64_t> fileSize(const std::string& path);

} // namespace files
