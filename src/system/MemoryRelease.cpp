#include "system/MemoryRelease.h"

#include <malloc.h>

namespace memoryrelease {

namespace {

// Decoded pictures of HD and 4K clips lie above it (a 1080p luma plane is
// 2 MB). Smaller blocks, such as the tables an H.264 decoder makes again
// after every seek, stay in the arenas, where the next seek finds them at
// once; taken from the system each time (at 128 KiB), they made seeks take
// up to twice as long.
constexpr int kLargeBlockBytes = 1024 * 1024;

} // namespace

void keepLargeBlocksReturnable()
{
    // Setting the threshold at all stops glibc from moving it (and its trim
    // threshold with it).
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
}

void releaseFreeMemory()
{
    malloc_trim(0);
}

} // namespace memoryrelease
