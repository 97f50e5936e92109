// The file-system questions of an export, on real files.
#include "system/FileQueries.h"
#include "support/Fixtures.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono;

TEST(FileQueries, ModificationTimeIsSetAndCreationDateRead)
{
    const std::filesystem::path folder = testsupport::freshFolder("dates");
    const std::string file = (folder / "clip.mp4").string();
    std::ofstream(file) << "12345";

    // A new file's creation date is now, whether it comes from the birth time or the modification time.
    const auto created = files::creationTime(file);
    ASSERT_TRUE(created.has_value());
    EXPECT_LT(abs(duration_cast<seconds>(system_clock::now() - *created).count()), 60);

    const auto date = system_clock::time_point(seconds(1'622'548'800)) + milliseconds(250);
    ASSERT_TRUE(files::setModificationTime(file, date));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1'622'548'800);
    EXPECT_EQ(info.st_mtim.tv_nsec, 250'000'000);
    // Dates before 1970 are written too.
    ASSERT_TRUE(files::setModificationTime(file, system_clock::time_point(seconds(-86'400)) + milliseconds(500)));
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, -86'400);
    EXPECT_EQ(info.st_mtim.tv_nsec, 500'000'000);

    EXPECT_FALSE(files::setModificationTime((folder / "none").string(), date));
    EXPECT_FALSE(files::creationTime((folder / "none").string()).has_value());
}

// A card copied today is born today; what the copy kept of the camera's
// time is its modification time, and the earlier of the two counts.
TEST(FileQueries, CreationDateIsTheEarlierOfBirthAndModificationTime)
{
    const std::filesystem::path folder = testsupport::freshFolder("copied");
    const std::string file = (folder / "00001.MTS").string();
    std::ofstream(file) << "12345";
    struct statx info {};
    ASSERT_EQ(::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME | STATX_MTIME, &info), 0);
    const bool hasBirth = (info.stx_mask & STATX_BTIME) != 0;
    const auto born = system_clock::time_point(duration_cast<system_clock::duration>(
        seconds(info.stx_btime.tv_sec) + nanoseconds(info.stx_btime.tv_nsec)));

    // As cp -p or rsync leave it: shot in 2021, copied now.
    const auto shot = system_clock::time_point(seconds(1'622'548'800)) + milliseconds(250);
    ASSERT_TRUE(files::setModificationTime(file, shot));
    EXPECT_EQ(files::creationTime(file), shot);

    // Touched later than it arrived: the birth time is the earlier one.
    const auto later = system_clock::now() + hours(24);
    ASSERT_TRUE(files::setModificationTime(file, later));
    EXPECT_EQ(files::creationTime(file), hasBirth ? born : later);
}

TEST(FileQueries, FolderAndFileQuestions)
{
    const std::filesystem::path folder = testsupport::freshFolder("queries");
    const std::string file = (folder / "five").string();
    std::ofstream(file) << "12345";
    const std::string dangling = (folder / "dangling").string();
    ASSERT_EQ(::symlink("no-such-target", dangling.c_str()), 0);

    EXPECT_EQ(files::fileSize(file), 5);
    EXPECT_FALSE(files::fileSize(dangling).has_value());
    EXPECT_TRUE(files::entryExists(dangling));
    EXPECT_FALSE(files::entryExists((folder / "none").string()));
    EXPECT_TRUE(files::isDirectory(folder.string()));
    EXPECT_FALSE(files::isDirectory(file));
    EXPECT_TRUE(files::isWritable(folder.string()));
    EXPECT_FALSE(files::isWritable((folder / "none").string()));
    const auto free = files::freeBytes(folder.string());
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0);
    EXPECT_FALSE(files::freeBytes((folder / "none").string()).has_value());
}

} // namespace
