// The file-system questions of an export, on real files.
#include "system/FileQueries.h"
#include "support/Fixtures.h"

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
