// Moving a byte range between files in the kernel: the bytes land where they
// belong from any offset, and a cancel stops the copy between pieces.
#include "system/FileRangeCopy.h"
#include "support/Fixtures.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

class File {
public:
    explicit File(const std::filesystem::path& path) : descriptor_(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600)) {}
    ~File() { ::close(descriptor_); }
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

TEST(FileRangeCopy, BytesLandAtTheirOffsetAndACancelStopsBetweenPieces)
{
    const auto folder = testsupport::freshFolder("range");
    const File source(folder / "source.bin");
    const File target(folder / "target.bin");
    // 40 MiB, mostly a hole, with marks either side of the piece boundaries.
    constexpr int64_t size = 40ll << 20;
    ASSERT_EQ(::ftruncate(source.get(), size), 0);
    std::vector<char> pattern(70000);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<char>(i * 7 + 3);
    const int64_t marks[] = {100, (16ll << 20) - 5000, size - 70000};
    for (const int64_t at : marks)
        ASSERT_EQ(::pwrite(source.get(), pattern.data(), pattern.size(), at), static_cast<ssize_t>(pattern.size()));

    // Not block-aligned on either side, as a movie's first sample rarely is.
    const int64_t from = 100;
    const int64_t to = 4196;
    ASSERT_EQ(copyFileRange(source.get(), from, target.get(), to, size - from, [] { return false; }), 0);
    std::vector<char> back(pattern.size());
    for (const int64_t at : marks) {
        ASSERT_EQ(::pread(target.get(), back.data(), back.size(), at - from + to), static_cast<ssize_t>(back.size()));
        EXPECT_EQ(back, pattern) << "at " << at;
    }

    int asked = 0;
    EXPECT_EQ(copyFileRange(source.get(), 0, target.get(), 0, size, [&asked] { return ++asked > 2; }), -ECANCELED);
    EXPECT_EQ(asked, 3);

    // A source shorter than the range is said as such, never taken for complete.
    EXPECT_EQ(copyFileRange(source.get(), size - 10, target.get(), 0, 20, [] { return false; }), -ENODATA);
}

} // namespace
