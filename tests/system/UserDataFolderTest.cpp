/*
 * Checks the access modes the program gives to its private data folder and to files it writes
 * atomically. Folders are made too wide with chmod, passed through makePrivateFolder, and their
 * mode is then read back through modeOf. A refusal has to leave the folder's mode as it was. The
 * folder checks run in one test, from cases any user can set up to the one that needs the right to
 * change an owner.
 */
#include "system/AtomicFile.h"
#include "system/UserDataFolder.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

unsigned modeOf(const fs::path& path)
{
    struct stat status {};
    // lstat describes a link itself, not what it leads to, so the tests ask for the mode of the
    // target folder. 0xFFFF has bits outside 07777, so a failed lookup can't equal an expected
    // mode.
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0xFFFF;
}

} // namespace

TEST(UserDataFolder, IsVelmoraInTheDataLocationAndIsMadePrivate)
{
    const fs::path folder = userdata::folderPath();
    EXPECT_EQ(folder.filename(), "Velmora");
    EXPECT_EQ(folder.parent_path(), fs::path(std::getenv("XDG_DATA_HOME")));

    const std::optional<fs::path> made = userdata::privateFolder();
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, folder);
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST(UserDataFolder, NarrowsAWideFolderAndRefusesOneOfAnotherUser)
{
    const fs::path base = testsupport::freshFolder("udf");
    const fs::path wide = base / "wide";
    fs::create_directory(wide);
    ::chmod(wide.c_str(), 0755);
    ASSERT_TRUE(userdata::makePrivateFolder(wide));
    EXPECT_EQ(modeOf(wide), 0700u);

    // A link to a folder of this user's own (kept on another disk) is used.
    const fs::path elsewhere = base / "elsewhere";
    fs::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0755);
    fs::create_directory_symlink(elsewhere, base / "link");
    EXPECT_TRUE(userdata::makePrivateFolder(base / "link"));
    EXPECT_EQ(modeOf(elsewhere), 0700u);

    // A file in its place is no folder.
    atomicfile::write(base / "file", "x");
    EXPECT_FALSE(userdata::makePrivateFolder(base / "file"));

    // Someone else's folder (only root can make one here) is left alone.
    const fs::path foreign = base / "foreign";
    fs::create_directory(foreign);
    ::chmod(foreign.c_str(), 0755);
    // Without the right to change owners the test ends here as skipped; the checks above have
    // already run.
    if (::chown(foreign.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "cannot give a folder to another user here";
    EXPECT_FALSE(userdata::makePrivateFolder(foreign));
    fs::create_directory_symlink(foreign, base / "planted");
    EXPECT_FALSE(userdata::makePrivateFolder(base / "planted"));
    // Checked after both refusals, so neither the direct call nor the one through the link may
    // have changed the mode.
    EXPECT_EQ(modeOf(foreign), 0755u);
}

TEST(AtomicFileMode, AskedForPermissionsAreSetOnNewAndReplacedFiles)
{
    const fs::path target = testsupport::freshFolder("mode") / "secret.json";
    atomicfile::write(target, "old");
    ::chmod(target.c_str(), 0644);
    // The file now exists with mode 0644, so 0600 afterwards can't be a mode kept from the
    // replaced file.
    atomicfile::WriteOptions options;
    options.mode = 0600;
    ASSERT_TRUE(atomicfile::write(target, "new", options));
    EXPECT_EQ(modeOf(target), 0600u);
}
