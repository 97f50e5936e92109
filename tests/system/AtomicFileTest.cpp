/*
 * Exercises the atomic file writer on real folders: a target must hold either its old or its new
 * bytes, whole, and no temporary file may stay behind. Most cases write a first text, disturb a
 * second write, then compare the target's bytes and the folder's list of names. The disturbance
 * comes from a hook called at the writer's stages, from a child process that dies in that hook, or
 * from replaced system calls that imitate a limited mount. Several cases run twice, with unnamed
 * temporary files allowed and without, since the two roads leave different traces.
 */
#include "system/AtomicFile.h"
#include "support/Fixtures.h"
#include "support/LimitedMount.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Reads in binary, so the comparison is byte for byte. A file that cannot be opened gives an empty
// string, which matches neither test text.
std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Bare names in the order the directory yields them, which is unspecified: compare the list
// directly only when one entry is expected, otherwise sort it or use its size.
std::vector<fs::path> entries(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        found.push_back(entry.path().filename());
    return found;
}

// 37 bytes against 74 in the new text: the lengths and names differ, so a truncated or mixed file
// equals neither.
const std::string kOld = "{\n  \"version\" : 1,\n  \"name\" : \"old\"\n}";
const std::string kNew = "{\n  \"version\" : 1,\n  \"name\" : \"the new project, longer than the old one\"\n}";

} // namespace

TEST(AtomicFile, WritesAndReplaces)
{
    const fs::path folder = testsupport::freshFolder("atomic");
    const fs::path target = folder / "p.velmora";
    ASSERT_TRUE(atomicfile::write(target, kOld));
    EXPECT_EQ(contents(target), kOld);
    ::chmod(target.c_str(), 0640);
    // The mode was changed after the first write, so 0640 can only survive if the replacement
    // takes it over from the file it replaces.
    ASSERT_TRUE(atomicfile::write(target, kNew));
    EXPECT_EQ(contents(target), kNew);
    struct stat status {};
    ::stat(target.c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
    EXPECT_EQ(entries(folder), std::vector<fs::path>{"p.velmora"});
}

TEST(AtomicFile, ATargetNameNearTheFileNameLimitStillGetsATemporaryFile)
{
    // A temporary name made from the whole target name would be too long: a dot, 250 bytes and
    // \".velmora-\" already make 260, over the usual limit of 255.
    const fs::path folder = testsupport::freshFolder("atomic-long");
    std::string name;
    for (int i = 0; i < 80; ++i)
        name += "项"; // 3 bytes each: the 64-byte cut falls inside one
    name += "ab.velmora"; // 250 bytes
    ASSERT_EQ(name.size(), 250u);
    const fs::path target = folder / name;
    std::vector<fs::path> seen;
    atomicfile::WriteOptions options;
    options.allowUnnamed = false; // the road on which the temporary has a name
    // Looks into the folder just before the rename, while the temporary still has its name. Both
    // writes share the hook, so what remains in the list is the view from the second, with the old
    // target and the temporary side by side.
    options.hook = [&](atomicfile::Stage stage, std::size_t) {
        if (stage == atomicfile::Stage::Renaming)
            seen = entries(folder);
        return true;
    };
    ASSERT_TRUE(atomicfile::write(target, kOld, options));
    ASSERT_TRUE(atomicfile::write(target, kNew, options)) << "and replaced";
    EXPECT_EQ(atomicfile::readRegularFile(target).bytes, kNew);
    EXPECT_EQ(entries(folder), std::vector<fs::path>{name});

    ASSERT_EQ(seen.size(), 2u);
    // Directory order is unspecified, so the temporary is whichever entry is not the target.
    const std::string temporary = seen[0] == name ? seen[1].string() : seen[0].string();
    EXPECT_LE(temporary.size(), 80u);
    EXPECT_EQ(temporary.front(), '.');
    // Whole characters of the target's name: 21 of them fit in 64 bytes.
    EXPECT_EQ(temporary.substr(1, 63), name.substr(0, 63));
    // Offset 64 follows the leading dot and 63 bytes of name; a 22nd character would have ended at
    // byte 66.
    EXPECT_EQ(temporary.substr(64, 9), ".velmora-");
}

TEST(AtomicFile, AFailureAtAnyMomentLeavesThePreviousFile)
{
    const fs::path folder = testsupport::freshFolder("atomic-fail");
    const fs::path target = folder / "p.velmora";
    ASSERT_TRUE(atomicfile::write(target, kOld));
    // Each of the three stages is tried with cuts from 0 to 70 in steps of 5, 15 per stage. Every
    // write is meant to fail, so the old file serves all rounds without being written again.
    for (atomicfile::Stage stage : {atomicfile::Stage::Writing, atomicfile::Stage::Syncing, atomicfile::Stage::Renaming}) {
        for (std::size_t cut = 0; cut <= kNew.size(); cut += 5) {
            atomicfile::WriteOptions options;
            options.chunkBytes = 5;
            // Returning false makes the write give up. The condition needs both the chosen stage
            // and at least `cut` bytes written, so the later stages are expected to report a count
            // that reaches every cut, up to 70.
            options.hook = [&](atomicfile::Stage now, std::size_t written) { return !(now == stage && written >= cut); };
            const atomicfile::WriteResult result = atomicfile::write(target, kNew, options);
            EXPECT_FALSE(result) << "cut at " << cut;
            EXPECT_EQ(contents(target), kOld) << "cut at " << cut;
            EXPECT_EQ(entries(folder), std::vector<fs::path>{"p.velmora"}) << "the temporary file is removed";
        }
    }
}

TEST(AtomicFile, AProcessKilledMidwayLeavesTheOldOrTheNewFileNeverAMixAndNoTemporary)
{
    for (const bool allowUnnamed : {true, false}) {
        SCOPED_TRACE(allowUnnamed ? "unnamed" : "named");
        const fs::path folder = testsupport::freshFolder("atomic-kill");
        const fs::path target = folder / "p.velmora";
        ASSERT_TRUE(atomicfile::write(target, kOld));
        int sawNew = 0;
        for (atomicfile::Stage stage : {atomicfile::Stage::Writing, atomicfile::Stage::Syncing, atomicfile::Stage::Renaming}) {
            for (std::size_t cut = 0; cut <= kNew.size(); cut += 11) {
                // The child gets a copy of the test's state, so its hook can end it in the middle
                // of a write while the parent goes on to look at the folder.
                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    atomicfile::WriteOptions options;
                    options.chunkBytes = 11;
                    options.allowUnnamed = allowUnnamed;
                    options.hook = [&](atomicfile::Stage now, std::size_t written) {
                        if (now == stage && written >= cut)
                            ::_exit(0); // the process dies here, cleaning nothing up
                        return true;
                    };
                    // Should the hook never fire, the child still has to exit right after the
                    // write; otherwise it would run on as a second copy of the test program.
                    atomicfile::write(target, kNew, options);
                    ::_exit(0);
                }
                // Waiting first means the child is gone before the folder is read, and leaves no
                // zombie behind.
                int status = 0;
                ::waitpid(child, &status, 0);
                const std::string now = contents(target);
                EXPECT_TRUE(now == kOld || now == kNew) << "cut at " << cut;
                sawNew += now == kNew;
            }
        }
        // Even the last stage, Renaming, is reported before the new file takes the name, so the
        // count stays at zero over all 21 children.
        EXPECT_EQ(sawNew, 0) << "a process that dies before the rename never shows the new file";
        // On the named road a killed child may leave its temporary in the folder, so there the
        // list is checked only after the next full write.
        if (allowUnnamed) {
            EXPECT_EQ(entries(folder), std::vector<fs::path>{"p.velmora"}) << "unnamed files die with the process";
        }
        ASSERT_TRUE(atomicfile::write(target, kNew));
        EXPECT_EQ(contents(target), kNew);
        EXPECT_EQ(entries(folder), std::vector<fs::path>{"p.velmora"}) << "the next write removed the dead ones' temporaries";
    }
}

TEST(AtomicFile, WriteIntoAMissingFolderFailsWithAReason)
{
    // The folder \"no\" is never made, so the writer has to report the system's error and not
    // create the parent itself.
    const fs::path target = testsupport::freshFolder("atomic-missing") / "no" / "p.velmora";
    const atomicfile::WriteResult result = atomicfile::write(target, kNew);
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("No such file"), std::string::npos) << result.error;
}

TEST(AtomicFile, ReadsRegularFilesOnly)
{
    const fs::path folder = testsupport::freshFolder("atomic-read");
    ASSERT_TRUE(atomicfile::write(folder / "p.velmora", kOld));
    EXPECT_EQ(atomicfile::readRegularFile(folder / "p.velmora").bytes, kOld);

    // Opening a FIFO for reading normally blocks until a writer comes; a reader without a guard
    // would hang here instead of failing.
    ASSERT_EQ(::mkfifo((folder / "fifo.velmora").c_str(), 0600), 0);
    const atomicfile::ReadResult fifo = atomicfile::readRegularFile(folder / "fifo.velmora");
    EXPECT_FALSE(fifo) << "a FIFO is refused without waiting for a writer";
    EXPECT_FALSE(atomicfile::readRegularFile(folder));
    EXPECT_FALSE(atomicfile::readRegularFile(folder / "missing.velmora"));
    // The limit of 4 bytes is below the file's 37; the same file was read in full above without
    // it.
    EXPECT_FALSE(atomicfile::readRegularFile(folder / "p.velmora", 4)) << "larger than the limit";
}

TEST(AtomicFile, ANewFileNeverTakesTheNameOfOneThatAppearedMeanwhile)
{
    const fs::path folder = testsupport::freshFolder("atomic-new");
    // The chooser picks "shot.png" while it is free; another writer takes it
    // between the choice and the move, so the chooser is asked again.
    int asked = 0;
    const atomicfile::NewFileResult result = atomicfile::writeNew(folder, kNew, [&]() -> std::optional<std::string> {
        ++asked;
        if (asked == 1) {
            std::ofstream(folder / "shot.png") << kOld;
            return "shot.png";
        }
        // Offers shot-3.png only if shot-2.png is taken, so the name shot-2.png together with two
        // calls shows exactly one retry.
        return fs::exists(folder / "shot-2.png") ? "shot-3.png" : "shot-2.png";
    });
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(result.name, "shot-2.png");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(contents(folder / "shot.png"), kOld);
    EXPECT_EQ(contents(folder / "shot-2.png"), kNew);
    EXPECT_EQ(entries(folder).size(), 2u) << "no temporary file left";

    // A chooser with no name left: nothing written, nothing left behind.
    const atomicfile::NewFileResult none = atomicfile::writeNew(folder, kNew, [] { return std::nullopt; });
    EXPECT_FALSE(none);
    // Still shot.png and shot-2.png from the first half.
    EXPECT_EQ(entries(folder).size(), 2u);
}

// Projects, settings and saved frames on a network or FUSE mount without
// RENAME_NOREPLACE and hard links: written, replaced, and a new file never
// over one that another writer put at its name.
TEST(AtomicFile, WritesOnAMountWithoutLinks)
{
    for (const bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(unnamedFiles ? "unnamed files" : "no unnamed files");
        const fs::path folder = testsupport::freshFolder("atomic-nolinks");
        testsupport::LimitedMount mount;
        mount.unnamedFiles = unnamedFiles;
        // Another writer's file lands on the first name chosen the moment it is taken.
        mount.afterCreate = [&](const std::string& name) {
            if (name == "shot.png") {
                // Written under another name and then renamed, so a different file takes the place
                // of the one just created; opening shot.png directly would only write into the
                // writer's own file.
                std::ofstream(folder / "elsewhere") << kOld;
                fs::rename(folder / "elsewhere", folder / "shot.png");
            }
        };
        // Declared after `mount`, so it is destroyed first and the mount's state outlives the
        // calls that use it. It lasts for one round of the loop.
        files::SystemCallsOverride limited(testsupport::limitedMountCalls(mount));

        const fs::path target = folder / "p.velmora";
        const atomicfile::WriteResult created = atomicfile::write(target, kOld);
        ASSERT_TRUE(created) << created.error;
        const atomicfile::WriteResult replaced = atomicfile::write(target, kNew);
        ASSERT_TRUE(replaced) << replaced.error;
        EXPECT_EQ(contents(target), kNew);

        int asked = 0;
        const atomicfile::NewFileResult result = atomicfile::writeNew(folder, kNew, [&]() -> std::optional<std::string> {
            // The first answer is the name that the other writer takes; the second is free, so the
            // write can succeed only by asking again.
            return ++asked == 1 ? "shot.png" : "shot-2.png";
        });
        ASSERT_TRUE(result) << result.error;
        EXPECT_EQ(result.name, "shot-2.png");
        EXPECT_EQ(contents(folder / "shot.png"), kOld);
        EXPECT_EQ(contents(folder / "shot-2.png"), kNew);
        // The three are p.velmora, shot.png and shot-2.png.
        EXPECT_EQ(entries(folder).size(), 3u) << "a temporary file was left";
    }
}

// Dotfile managers keep the user's files in one folder and link them in: the
// link stays, and the file it leads to is replaced whole, from its own folder.
TEST(AtomicFile, ALinkStaysALinkAndTheFileItLeadsToIsReplaced)
{
    // One layout of links: p.velmora in links/ is the name written to, and dotfiles/p.velmora is
    // where each layout finally leads.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // in links/: name, what it holds
        bool targetThere;
    };
    const Case cases[] = {
        {"absolute", {{"p.velmora", "ABS/dotfiles/p.velmora"}}, true},
        {"relative", {{"p.velmora", "../dotfiles/p.velmora"}}, true},
        {"a chain", {{"p.velmora", "via.velmora"}, {"via.velmora", "../dotfiles/p.velmora"}}, true},
        {"to a file not made yet", {{"p.velmora", "../dotfiles/p.velmora"}}, false},
    };
    // Some layouts have two links, so both lists are sorted before they are compared.
    const auto sorted = [](const fs::path& folder) {
        std::vector<fs::path> found = entries(folder);
        std::sort(found.begin(), found.end());
        return found;
    };
    for (const Case& c : cases) {
        for (const bool allowUnnamed : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (allowUnnamed ? ", unnamed" : ", named"));
            const fs::path folder = testsupport::freshFolder("atomic-link");
            fs::create_directories(folder / "links");
            fs::create_directories(folder / "dotfiles");
            const fs::path target = folder / "dotfiles" / "p.velmora";
            if (c.targetThere) {
                std::ofstream(target, std::ios::binary) << kOld;
                ::chmod(target.c_str(), 0640);
            }
            std::vector<fs::path> linkNames;
            // Taken by copy, because the case table is const and `to` may be rewritten. ABS stands
            // for the folder known only at run time: \"ABS/dotfiles/p.velmora\" loses 3 characters
            // and gains the folder's path in front.
            for (auto [name, to] : c.links) {
                if (to.rfind("ABS", 0) == 0)
                    to = folder.string() + to.substr(3);
                // The text is stored as it is and a relative one is resolved from links/, so
                // ../dotfiles leads to the sibling folder. What it names need not exist yet, which
                // the chain and the missing target rely on.
                fs::create_symlink(to, folder / "links" / name);
                linkNames.push_back(name);
            }
            std::sort(linkNames.begin(), linkNames.end());

            atomicfile::WriteOptions options;
            options.allowUnnamed = allowUnnamed;
            // The writer is asked to follow links here; the name passed is the link's, while the
            // bytes must land in dotfiles/.
            options.followLinks = true;
            const atomicfile::WriteResult written = atomicfile::write(folder / "links" / "p.velmora", kNew, options);
            ASSERT_TRUE(written) << written.error;

            for (const auto& [name, to] : c.links) {
                // is_symlink looks at the entry itself, so a link replaced by a regular file would
                // be noticed even if its bytes were right.
                EXPECT_TRUE(fs::is_symlink(folder / "links" / name)) << name;
            }
            EXPECT_EQ(sorted(folder / "links"), linkNames) << "no temporary beside the link";
            EXPECT_EQ(contents(target), kNew);
            EXPECT_EQ(sorted(folder / "dotfiles"), std::vector<fs::path>{"p.velmora"}) << "no temporary left";
            // A file made by this write has no earlier mode to keep, so the check is skipped for
            // it.
            if (c.targetThere) {
                struct stat status {};
                ::stat(target.c_str(), &status);
                EXPECT_EQ(status.st_mode & 0777, 0640u) << "the file keeps its permissions";
            }
        }
    }

    // Links that lead round in a circle lead to no file: nothing is written.
    const fs::path folder = testsupport::freshFolder("atomic-link-loop");
    // The first link dangles until the second one closes the circle.
    fs::create_symlink("b.velmora", folder / "a.velmora");
    fs::create_symlink("a.velmora", folder / "b.velmora");
    atomicfile::WriteOptions following;
    following.followLinks = true;
    const atomicfile::WriteResult loop = atomicfile::write(folder / "a.velmora", kNew, following);
    EXPECT_FALSE(loop);
    // The reason has to mention the link, so that a failure for some unrelated cause does not
    // pass.
    EXPECT_NE(loop.error.find("link"), std::string::npos) << loop.error;
    EXPECT_TRUE(fs::is_symlink(folder / "a.velmora"));
    EXPECT_TRUE(fs::is_symlink(folder / "b.velmora"));
}
