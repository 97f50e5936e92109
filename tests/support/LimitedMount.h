#pragma once

#include "system/SystemCalls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>

namespace testsupport {

// What a mount without RENAME_NOREPLACE and hard links answers (NFS, SMB,
// sshfs, NTFS and exFAT drives through FUSE: EINVAL and EPERM), played on
// the test's own disk through the system-call table.
struct LimitedMount {
    // O_TMPFILE works (some FUSE mounts); off: EOPNOTSUPP, as on most.
    bool unnamedFiles = true;
    // A name holding any of these cannot be created (EINVAL), as on FAT.
    std::string refusedCharacters;
    // Called just before and just after each creation of a file by name
    // (temporaries and reservations alike), with the name.
    std::function<void(const std::string& name)> beforeCreate;
    std::function<void(const std::string& name)> afterCreate;
};

inline files::SystemCalls limitedMountCalls(const LimitedMount& mount)
{
    const files::SystemCalls real = files::realSystemCalls();
    files::SystemCalls calls;
    calls.renameat2 = [real](int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
        if ((flags & RENAME_NOREPLACE) != 0) {
            errno = EINVAL;
            return -1;
        }
        return real.renameat2(fromFolder, from, toFolder, to, flags);
    };
    calls.linkat = [](int, const char*, int, const char*, int) {
        errno = EPERM;
        return -1;
    };
    calls.openat = [real, mount](int folder, const char* name, int flags, mode_t mode) {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            if (!mount.unnamedFiles) {
                errno = EOPNOTSUPP;
                return -1;
            }
            return real.openat(folder, name, flags, mode);
        }
        if ((flags & O_CREAT) == 0)
            return real.openat(folder, name, flags, mode);
        if (std::string(name).find_first_of(mount.refusedCharacters) != std::string::npos) {
            errno = EINVAL;
            return -1;
        }
        if (mount.beforeCreate)
            mount.beforeCreate(name);
        const int descriptor = real.openat(folder, name, flags, mode);
        const int error = errno;
        if (descriptor >= 0 && mount.afterCreate)
            mount.afterCreate(name);
        errno = error;
        return descriptor;
    };
    return calls;
}

} // namespace testsupport
