#include "ModelTestSupport.h"
#include "model/DataFolder.h"
#include "support/Fixtures.h"
#include "support/ReadOnlyMount.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;
using modeltest::ScopedEnv;

namespace {

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(DataFolder, TarnellHomeIsTakenLiterallyAndNothingIsCreated)
{
    const fs::path home = testsupport::freshFolder("df-home") / "not-yet";
    ScopedEnv env("TARNELL_HOME", home.string());
    EXPECT_EQ(datafolder::dataFolder(), home);
    EXPECT_EQ(datafolder::autosaveURL(), home / "autosave.velmora");
    EXPECT_FALSE(fs::exists(home));
}

// An empty TARNELL_HOME names no folder (it would be the working folder):
// the program's own folder is used, as when it is unset.
TEST(DataFolder, AnEmptyTarnellHomeCountsAsUnset)
{
    const fs::path data = testsupport::freshFolder("df-empty");
    ScopedEnv tarnell("TARNELL_HOME", "");
    ScopedEnv xdg("XDG_DATA_HOME", data.string());
    EXPECT_EQ(datafolder::dataFolder(), data / "Velmora");
    EXPECT_EQ(datafolder::autosaveURL(), data / "Velmora" / "autosave.velmora");
    EXPECT_FALSE(datafolder::createFolderFor(datafolder::autosaveURL()));
    struct stat status {};
    ASSERT_EQ(::stat((data / "Velmora").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << "made as the program's own private folder";
}

// A file or a broken link where the folder should be is not a folder, and
// the error says so rather than claim a permission problem.
TEST(DataFolder, SomethingElseInTheFoldersPlaceIsNotADirectory)
{
    const fs::path base = testsupport::freshFolder("df-in-place");
    writeText(base / "file", "x");
    fs::create_symlink(base / "nowhere", base / "dangling");
    for (const std::string name : {"file", "dangling"}) {
        SCOPED_TRACE(name);
        {
            ScopedEnv tarnell("TARNELL_HOME", (base / name).string());
            EXPECT_EQ(datafolder::createFolderFor(datafolder::autosaveURL()), std::errc::not_a_directory);
        }
        const fs::path data = testsupport::freshFolder("df-in-place-" + name);
        fs::rename(base / name, data / "Velmora");
        ScopedEnv tarnell("TARNELL_HOME", std::nullopt);
        ScopedEnv xdg("XDG_DATA_HOME", data.string());
        EXPECT_EQ(datafolder::createFolderFor(datafolder::autosaveURL()), std::errc::not_a_directory);
        fs::rename(data / "Velmora", base / name);
    }
}

// A data folder that cannot be had on a disk mounted read-only is said to
// be on one, not passed off as a permission problem: whether it is still to
// be made, or there but to be narrowed to its user.
TEST(DataFolder, AReadOnlyDiskIsSaidAsOne)
{
    const fs::path missing = testsupport::freshFolder("df-read-only-missing");
    const fs::path wide = testsupport::freshFolder("df-read-only-wide");
    fs::create_directory(wide / "Velmora");
    ::chmod((wide / "Velmora").c_str(), 0755);
    ScopedEnv tarnell("TARNELL_HOME", std::nullopt);
    for (const fs::path& data : {missing, wide}) {
        SCOPED_TRACE(data.filename().string());
        ScopedEnv xdg("XDG_DATA_HOME", data.string());
        const std::optional<std::string> error = testsupport::runOnReadOnlyMount(
            data, [] { return datafolder::createFolderFor(datafolder::autosaveURL()).message(); });
        ASSERT_TRUE(error) << "no read-only mount could be made here";
        EXPECT_EQ(*error, std::make_error_code(std::errc::read_only_file_system).message());
    }
}

TEST(DataFolder, DefaultsToVelmoraInThePerUserDataFolder)
{
    const fs::path data = testsupport::freshFolder("df-xdg");
    ScopedEnv tarnell("TARNELL_HOME", std::nullopt);
    ScopedEnv xdg("XDG_DATA_HOME", data.string());
    EXPECT_EQ(datafolder::dataFolder(), data / "Velmora");
    EXPECT_FALSE(fs::exists(data / "Velmora")) << "created by the first write, not by asking";

    // The first write makes it private to its user.
    EXPECT_FALSE(datafolder::createFolderFor(datafolder::autosaveURL()));
    struct stat status {};
    ASSERT_EQ(::stat((data / "Velmora").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(DataFolder, MigratesTheEarlierNames)
{
    ScopedEnv tarnell("TARNELL_HOME", std::nullopt);
    {
        // "Quenby" is moved into place.
        const fs::path data = testsupport::freshFolder("df-quenby");
        ScopedEnv xdg("XDG_DATA_HOME", data.string());
        writeText(data / "Quenby" / "autosave.velmora", "quenby");
        EXPECT_EQ(datafolder::autosaveURL(), data / "Velmora" / "autosave.velmora");
        EXPECT_EQ(readText(data / "Velmora" / "autosave.velmora"), "quenby");
        EXPECT_FALSE(fs::exists(data / "Quenby"));
    }
    {
        // "TARNELL" is copied and stays; its autosave takes the new name.
        const fs::path data = testsupport::freshFolder("df-tarnell");
        ScopedEnv xdg("XDG_DATA_HOME", data.string());
        writeText(data / "TARNELL" / "autosave.tarnell", "tarnell");
        writeText(data / "TARNELL" / "backups" / "one.velmora", "backup");
        EXPECT_EQ(datafolder::dataFolder(), data / "Velmora");
        EXPECT_EQ(readText(data / "Velmora" / "autosave.velmora"), "tarnell");
        EXPECT_FALSE(fs::exists(data / "Velmora" / "autosave.tarnell"));
        EXPECT_EQ(readText(data / "Velmora" / "backups" / "one.velmora"), "backup");
        EXPECT_EQ(readText(data / "TARNELL" / "autosave.tarnell"), "tarnell");
    }
    {
        // An existing "Velmora" wins; an old autosave never replaces a new one.
        const fs::path data = testsupport::freshFolder("df-both");
        ScopedEnv xdg("XDG_DATA_HOME", data.string());
        writeText(data / "Velmora" / "autosave.velmora", "current");
        writeText(data / "Velmora" / "autosave.tarnell", "older");
        writeText(data / "Quenby" / "autosave.velmora", "quenby");
        EXPECT_EQ(datafolder::dataFolder(), data / "Velmora");
        EXPECT_EQ(readText(data / "Velmora" / "autosave.velmora"), "current");
        EXPECT_TRUE(fs::exists(data / "Quenby"));
        EXPECT_TRUE(fs::exists(data / "Velmora" / "autosave.tarnell"));
    }
}

// The record of the project in use, as the next launch reads it: only an
// absolute path in the program's own form names a project; anything else
// names none, and the autosave file is what the launch restores. A record
// that is there but names no project says why, to be said at the restore.
TEST(DataFolder, TheRecordOfTheProjectInUseNamesOnlyAnAbsolutePath)
{
    const fs::path home = testsupport::freshFolder("df-last");
    ScopedEnv env("TARNELL_HOME", (home / "data").string());
    EXPECT_EQ(datafolder::lastProject(), std::nullopt);

    const fs::path project = home / "my projects" / "trip \"one\".velmora";
    EXPECT_FALSE(datafolder::rememberLastProject(project));
    EXPECT_EQ(datafolder::lastProject(), project);
    EXPECT_FALSE(datafolder::rememberLastProject(std::nullopt));
    EXPECT_FALSE(fs::exists(home / "data" / "last-project.json"));
    EXPECT_EQ(datafolder::lastProject(), std::nullopt);

    EXPECT_EQ(datafolder::lastProjectRecord().problem, datafolder::LastProjectRecord::Problem::none) << "no record";

    using Problem = datafolder::LastProjectRecord::Problem;
    const std::pair<const char*, Problem> records[] = {
        {R"({"path": "relative/p.velmora"})", Problem::relativePath},
        {R"({"path": 7})", Problem::damaged},
        {R"(["/a/p.velmora"])", Problem::damaged},
        {R"({"path": "/a/p.velmora")", Problem::damaged}, // cut short
        {R"({"path": "/a/p.velmora", "note": 1})", Problem::none},
    };
    const fs::path record = home / "data" / "last-project.json";
    for (const auto& [text, problem] : records) {
        writeText(record, text);
        EXPECT_EQ(datafolder::lastProject().has_value(), problem == Problem::none) << text;
        EXPECT_EQ(datafolder::lastProjectRecord().problem, problem) << text;
    }
    EXPECT_EQ(datafolder::lastProjectRecord().detail, "") << "a record that names a project";
    writeText(record, R"({"path": "relative/p.velmora"})");
    EXPECT_EQ(datafolder::lastProjectRecord().detail, "relative/p.velmora");

    // Something else in the record's place never blocks the launch.
    fs::remove(record);
    ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
    EXPECT_EQ(datafolder::lastProject(), std::nullopt);
    EXPECT_EQ(datafolder::lastProjectRecord().problem, Problem::notRegularFile);
}
