#include "system/MemoryRelease.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>

namespace {

// Bytes in blocks the allocator has from the system directly.
size_t mappedBytes()
{
    return mallinfo2().hblkhd;
}

} // namespace

// A decoder's picture (a 4K one is about 12 MB) freed and made again, as
// decoders do clip after clip: each time it comes from the system and goes
// back to it, instead of staying in an arena once the first one was freed.
TEST(MemoryRelease, LargeBlocksGoBackToTheSystemEveryTime)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#endif
    memoryrelease::keepLargeBlocksReturnable();
    constexpr size_t kPictureBytes = 12u << 20;
    for (int round = 0; round < 3; ++round) {
        const size_t before = mappedBytes();
        auto* picture = static_cast<char*>(std::malloc(kPictureBytes));
        ASSERT_NE(picture, nullptr);
        std::memset(picture, round, kPictureBytes);
        // Keeps the compiler from leaving the block out.
        asm volatile("" : : "r"(picture) : "memory");
        EXPECT_GE(mappedBytes(), before + kPictureBytes) << "round " << round;
        std::free(picture);
        EXPECT_LE(mappedBytes(), before) << "round " << round;
    }
    memoryrelease::releaseFreeMemory();
}
