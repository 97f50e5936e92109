#include "system/FileRangeCopy.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace {

// Large enough that the calls cost nothing next to the bytes, small enough
// that a cancel is seen within a fifth of a second on a 100 MB/s disk.
constexpr int64_t kPiece = 16ll << 20;
constexpr int64_t kAlign = 64 * 1024;

int readWrite(int source, int64_t from, int target, int64_t to, int64_t length, const std::function<bool()>& cancelled)
{
    std::vector<char> buffer(1 << 20);
    while (length > 0) {
        if (cancelled())
            return -ECANCELED;
        const auto wanted = static_cast<size_t>(std::min<int64_t>(length, static_cast<int64_t>(buffer.size())));
        const ssize_t got = ::pread(source, buffer.data(), wanted, from);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        if (got == 0)
            return -ENODATA;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(target, buffer.data() + done, static_cast<size_t>(got - done), to + done);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return -errno;
            }
            done += put;
        }
        from += got;
        to += got;
        length -= got;
    }
    return 0;
}

} // namespace

int copyFileRange(int source, int64_t from, int target, int64_t to, int64_t length, const std::function<bool()>& cancelled)
{
    bool inKernel = true;
    while (length > 0) {
        if (cancelled())
            return -ECANCELED;
        if (!inKernel)
            return readWrite(source, from, target, to, length, cancelled);
        // The first piece ends where the target reaches a 64 KiB boundary, so
        // that every later one starts on one: the kernel then fills the
        // target's page cache in whole large pages (measured on ext4: a third
        // faster than from a 4 KiB boundary), and where the source lies at
        // the same offset within its block, whole blocks can be shared.
        int64_t piece = std::min(length, kPiece);
        if (to % kAlign != 0)
            piece = std::min(length, kAlign - to % kAlign);
        loff_t in = from;
        loff_t out = to;
        const ssize_t moved = ::copy_file_range(source, &in, target, &out, static_cast<size_t>(piece), 0);
        if (moved < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
                inKernel = false;
                continue;
            }
            return -errno;
        }
        if (moved == 0)
            return -ENODATA; // the source ended early
        from += moved;
        to += moved;
        length -= moved;
    }
    return 0;
}
