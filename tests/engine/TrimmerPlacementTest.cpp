// Where a finished trim lands: under any name the planner accepts, and never
// over a file that appeared at the destination when replacing was not chosen.
#include "engine/TarnellError.h"
#include "engine/Trimmer.h"
#include "system/PendingFile.h"
#include "support/Fixtures.h"
#include "support/LimitedMount.h"
#include "support/ShownFrames.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TrimPlacement, DestinationNameOfTheFullTwoHundredFiftyFiveBytes)
{
    const fs::path folder = testsupport::freshFolder("longname");
    // 83 Chinese characters (249 bytes), "ab" and ".mp4": 255 bytes.
    std::string name;
    for (int i = 0; i < 83; ++i)
        name += "剪";
    name += "ab.mp4";
    ASSERT_EQ(name.size(), 255u);

    const TrimResult result = Trimmer::trim(testsupport::fixture("h264_aac.mp4"), folder / name, 0, 1);

    EXPECT_EQ(result.output, (folder / name).string());
    EXPECT_GT(fs::file_size(folder / name), 0u);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{name}) << "a temporary file was left behind";
}

TEST(TrimPlacement, AFileThatAppearedAtTheDestinationIsKeptWhenAskedTo)
{
    const fs::path folder = testsupport::freshFolder("noreplace");
    std::ofstream(folder / "out.mp4") << "the user's own file\n";
    std::ofstream(folder / "out-2.mp4") << "another one\n";
    std::vector<fs::path> asked;
    const auto nextFreeName = [&](const fs::path& taken) -> std::optional<fs::path> {
        asked.push_back(taken);
        return taken == folder / "out.mp4" ? folder / "out-2.mp4" : folder / "out-3.mp4";
    };

    const TrimResult result = Trimmer::trim(testsupport::fixture("h264_aac.mp4"), folder / "out.mp4", 0, 1,
        std::nullopt, nextFreeName);

    EXPECT_EQ(result.output, (folder / "out-3.mp4").string());
    EXPECT_EQ(contents(folder / "out.mp4"), "the user's own file\n");
    EXPECT_EQ(contents(folder / "out-2.mp4"), "another one\n");
    EXPECT_GT(result.bytes, 0);
    EXPECT_EQ(asked, (std::vector<fs::path>{folder / "out.mp4", folder / "out-2.mp4"}));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"out-2.mp4", "out-3.mp4", "out.mp4"}));
}

TEST(TrimPlacement, NoFreeNameFailsAndLeavesEverythingAsItWas)
{
    const fs::path folder = testsupport::freshFolder("nofree");
    std::ofstream(folder / "out.mp4") << "the user's own file\n";
    try {
        Trimmer::trim(testsupport::fixture("h264_aac.mp4"), folder / "out.mp4", 0, 1, std::nullopt,
            [](const fs::path&) { return std::optional<fs::path>(); });
        ADD_FAILURE() << "the trim did not fail";
    } catch (const TarnellError& error) {
        EXPECT_EQ(error.kind(), TarnellError::Kind::exportFailed);
    }
    EXPECT_EQ(contents(folder / "out.mp4"), "the user's own file\n");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"out.mp4"});
}

// A crash while a temporary has a name: the process ends without any
// clean-up of ours (_exit runs no destructors).
void leaveStaleTemporary(const fs::path& target)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        files::PendingFile pending(target, {false});
        (void)::write(pending.descriptor(), "half", 4);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST(TrimPlacement, AnExportKilledAtAnyMomentLeavesNoTemporaryAndTheNextOneClearsOldOnes)
{
    const fs::path folder = testsupport::freshFolder("killed-export");
    std::ofstream(folder / "cut.mp4") << "the previous cut\n";
    leaveStaleTemporary(folder / "other.mp4");
    ASSERT_EQ(namesIn(folder).size(), 2u);
    // Killed at spread-out moments of a loop of replacing exports: before,
    // during and after the copy, and while the file takes its name.
    for (int round = 0; round < 8; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                try {
                    Trimmer::trim(testsupport::fixture("h264_aac.mp4"), folder / "cut.mp4", 0, 2);
                } catch (...) {
                }
            }
        }
        ::usleep(static_cast<useconds_t>(2000 + round * 9000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    // Unnamed while written, a killed export leaves nothing; only a kill in
    // the instant between a replacing file's hidden link and its rename
    // could leave one more hidden temporary, unlocked.
    for (const std::string& name : namesIn(folder))
        EXPECT_TRUE(name == "cut.mp4" || files::isTemporaryName(name)) << name;

    Trimmer::trim(testsupport::fixture("h264_aac.mp4"), folder / "second.mp4", 0, 1);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"cut.mp4", "second.mp4"}))
        << "an export into the folder removes what killed writers left";
}

TEST(TrimPlacement, ReplacingAnExistingFileFlushesItFirstAndKeepsNoTemporary)
{
    const fs::path folder = testsupport::freshFolder("replace");
    std::ofstream(folder / "out.mp4") << "the previous cut\n";
    const TrimResult result = Trimmer::trim(testsupport::fixture("h264_aac.mp4"), folder / "out.mp4", 0, 1);
    EXPECT_EQ(result.output, (folder / "out.mp4").string());
    EXPECT_GT(result.syncSeconds, 0) << "the new file was flushed before it took the name";
    EXPECT_GT(result.duration, 0.5);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"out.mp4"});
}

// NFS, SMB and FUSE drives refuse RENAME_NOREPLACE and hard links. Under both
// name policies the whole output still takes its name, every frame and sound
// what a local disk gets, and under "rename" a file that another program puts at
// the name while the output takes it is kept.
TEST(TrimPlacement, OnAMountWithoutLinksBothPoliciesPlaceTheWholeOutput)
{
    const std::string source = testsupport::fixture("h264_aac.mp4");
    const fs::path reference = testsupport::freshFolder("nolinks-reference") / "out.mp4";
    Trimmer::trim(source, reference, 0, 1);
    const std::vector<std::string> sourceFrames = testsupport::shownFrames(source);
    const std::vector<std::string> referenceFrames = testsupport::shownFrames(reference);
    const std::vector<testsupport::HeardFrame> referenceSound = testsupport::heardFrames(reference);
    ASSERT_GE(sourceFrames.size(), 25u);
    EXPECT_EQ(referenceFrames, std::vector<std::string>(sourceFrames.begin(), sourceFrames.begin() + 25));
    ASSERT_FALSE(referenceSound.empty());

    for (const bool unnamedFiles : {true, false}) {
        for (const bool keepExisting : {true, false}) {
            SCOPED_TRACE(std::string(unnamedFiles ? "unnamed files" : "no unnamed files")
                + (keepExisting ? ", rename policy" : ", overwrite policy"));
            const fs::path folder = testsupport::freshFolder("nolinks");
            testsupport::LimitedMount mount;
            mount.unnamedFiles = unnamedFiles;
            if (keepExisting) {
                // Another program saves its own file over the name just taken for the output.
                mount.afterCreate = [&](const std::string& name) {
                    if (name == "out.mp4") {
                        std::ofstream(folder / "elsewhere") << "the user's own file\n";
                        fs::rename(folder / "elsewhere", folder / "out.mp4");
                    }
                };
            } else {
                std::ofstream(folder / "out.mp4") << "the previous cut\n";
            }
            const Trimmer::NextFreeName nextFreeName = [&](const fs::path&) -> std::optional<fs::path> {
                return folder / "out-2.mp4";
            };
            files::SystemCallsOverride limited(testsupport::limitedMountCalls(mount));

            const TrimResult result
                = Trimmer::trim(source, folder / "out.mp4", 0, 1, std::nullopt, keepExisting ? nextFreeName : nullptr);

            const fs::path written = folder / (keepExisting ? "out-2.mp4" : "out.mp4");
            EXPECT_EQ(result.output, written.string());
            // The movie header carries the time of writing; all else is the reference's.
            EXPECT_EQ(fs::file_size(written), fs::file_size(reference)) << "not the whole output";
            EXPECT_EQ(testsupport::shownFrames(written), referenceFrames);
            EXPECT_EQ(testsupport::heardFrames(written), referenceSound);
            if (keepExisting) {
                EXPECT_EQ(contents(folder / "out.mp4"), "the user's own file\n");
                EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"out-2.mp4", "out.mp4"}));
            } else {
                EXPECT_EQ(namesIn(folder), std::vector<std::string>{"out.mp4"});
            }
        }
    }
}

// An export batch makes no folder and names the one it planned into (the
// engine tool, by default, makes what is missing): a folder missing, or
// another one now at its path (the mount point a drive unmounted from it
// leaves), gets nothing and no folder is made; the folder named gets the
// whole cut.
TEST(TrimPlacement, AFolderTheCallerNamesIsNeverMadeNorTakenForAnother)
{
    const fs::path root = testsupport::freshFolder("named-folder");
    const std::string clip = testsupport::fixture("h264_aac.mp4");
    const auto identityOf = [](const fs::path& folder) {
        struct stat status {};
        EXPECT_EQ(::stat(folder.c_str(), &status), 0) << folder;
        return Trimmer::DestinationFolder::Identity{status.st_dev, status.st_ino};
    };
    enum class Folder { missing, replaced, named };
    for (const Folder kind : {Folder::missing, Folder::replaced, Folder::named}) {
        SCOPED_TRACE(int(kind));
        const fs::path folder = root / std::to_string(int(kind)) / "exports";
        Trimmer::DestinationFolder rule;
        rule.makeMissing = false;
        if (kind != Folder::missing) {
            fs::create_directories(folder);
            rule.identity = identityOf(folder);
        }
        if (kind == Folder::replaced) {
            fs::rename(folder, folder.string() + "-unmounted");
            fs::create_directory(folder);
        }

        if (kind == Folder::named) {
            const TrimResult result = Trimmer::trim(clip, folder / "cut.mp4", 0, 1, std::nullopt, {}, rule);
            EXPECT_EQ(result.output, (folder / "cut.mp4").string());
            const std::vector<std::string> source = testsupport::shownFrames(clip);
            ASSERT_GE(source.size(), 25u);
            EXPECT_EQ(testsupport::shownFrames(folder / "cut.mp4"), std::vector<std::string>(source.begin(), source.begin() + 25));
            continue;
        }
        try {
            Trimmer::trim(clip, folder / "cut.mp4", 0, 1, std::nullopt, {}, rule);
            ADD_FAILURE() << "the trim wrote into a folder it was not given";
        } catch (const TarnellError& error) {
            EXPECT_EQ(error.kind(), TarnellError::Kind::exportFailed);
            EXPECT_EQ(error.underlyingError(), -ENOENT);
        }
        if (kind == Folder::missing)
            EXPECT_FALSE(fs::exists(folder.parent_path())) << "a folder was made";
        else
            EXPECT_TRUE(namesIn(folder).empty()) << namesIn(folder).front();
    }
}

} // namespace
