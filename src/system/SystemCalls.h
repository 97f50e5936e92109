#pragma once

#include <functional>
#include <sys/statvfs.h>
#include <sys/types.h>

// The few system calls whose answers depend on the file system underneath:
// network and FUSE mounts (NFS, SMB, sshfs, NTFS and exFAT drives) refuse
// RENAME_NOREPLACE, hard links or unnamed files, and many report no size.
// The code that must cope with that calls them through this table, so that
// a test can play such a mount on any disk. The program never changes it.
namespace files {

struct SystemCalls {
    std::function<int(int folder, const char* name, int flags, mode_t mode)> openat;
    std::function<int(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)> renameat2;
    std::function<int(int fromFolder, const char* from, int toFolder, const char* to, int flags)> linkat;
    std::function<int(const char* path, struct statvfs* info)> statvfs;
};

// The calls in use: the real ones unless a test has put others in place.
const SystemCalls& systemCalls();

// The real calls, for a test's stand-ins to fall back on.
SystemCalls realSystemCalls();

// Puts `calls` in place for its own lifetime; members left empty stay real.
// For tests, before the threads that make these calls start.
class SystemCallsOverride {
public:
    explicit SystemCallsOverride(SystemCalls calls);
    ~SystemCallsOverride();
    SystemCallsOverride(const SystemCallsOverride&) = delete;
    SystemCallsOverride& operator=(const SystemCallsOverride&) = delete;

private:
    SystemCalls previous_;
};

} // namespace files
