#pragma once

#include <cstdint>
#include <functional>

// Copies `length` bytes from offset `from` of one descriptor to offset `to`
// of another inside the kernel (copy_file_range): a file system that shares
// blocks (btrfs, XFS) shares every whole block whose offsets line up, others
// copy without the bytes passing through this process. Where the kernel
// cannot (another file system, an old kernel) it falls back to reading and
// writing in 1 MiB blocks. `cancelled` is asked between pieces. Returns 0 or
// the negative errno of the failure (-ECANCELED when cancelled, -ENODATA for a
// source that ends early).
int copyFileRange(int source, int64_t from, int target, int64_t to, int64_t length,
    const std::function<bool()>& cancelled);
