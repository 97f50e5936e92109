#include "system/FileQueries.h"

#include "system/SystemCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace files {

namespace {

FileTime fromTimespec(int64_t seconds, int64_t nanoseconds)
{
    return FileTime(std::chrono::duration_cast<FileTime::duration>(
        std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds)));
}

} // namespace

std::optional<FileTime> creationTime(const std::string& path)
{
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
        return std::nullopt;
    std::optional<FileTime> earliest;
    if ((info.stx_mask & STATX_MTIME) != 0)
        earliest = fromTimespec(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    // The birth time is when the file arrived on this disk: a card copied
    // today is born today, while file managers, cp -p and rsync carry the
    // camera's modification time over. The earlier of the two is the nearer
    // to when the clip was shot.
    if ((info.stx_mask & STATX_BTIME) != 0) {
        const FileTime born = fromTimespec(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
        if (!earliest || born < *earliest)
            earliest = born;
    }
    return earliest;
}

bool setModificationTime(const std::string& path, FileTime time)
{
    const auto sinceEpoch = time.time_since_epoch();
    auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds);
    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds.count());
    times[1].tv_nsec = static_cast<long>(nanoseconds.count());
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::optional<int64_t> freeBytes(const std::string& path)
{
    struct statvfs info {};
    if (systemCalls().statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    // A volume of no blocks has told nothing of its size (many FUSE mounts,
    // some network shares): its free count of 0 is no full disk.
    if (info.f_blocks == 0)
        return std::nullopt;
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

bool isWritable(const std::string& path)
{
    return ::access(path.c_str(), W_OK) == 0;
}

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool entryExists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::optional<int64_t> fileSize(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return static_cast<int64_t>(info.st_size);
}

} // namespace files
