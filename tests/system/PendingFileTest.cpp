// New files written so that a crash leaves nothing: unnamed until placed, or
// a hidden temporary whose lock tells a live writer from a dead one.
#include "system/PendingFile.h"
#include "support/Fixtures.h"
#include "support/LimitedMount.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Directory entries come in no fixed order, so the names are sorted to let tests compare whole
// lists. Hidden files are included, which is how a temporary left behind shows up.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A missing file reads as empty too, so a test that expects empty contents does not prove by this
// alone that the file exists.
std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A failed assertion here returns from this helper only: the calling test goes on, with the
// failure recorded. A short write counts as a failure as well.
void writeText(int descriptor, const std::string& text)
{
    ASSERT_EQ(::write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// The folders to try: the test sandbox (ext4 here) and a tmpfs when there is one.
std::vector<fs::path> sandboxes(const std::string& stem)
{
    std::vector<fs::path> folders{testsupport::freshFolder(stem)};
    std::error_code error;
    // With an error code the question gives false instead of throwing where the folder does not
    // exist.
    if (fs::is_directory("/dev/shm", error)) {
        // /dev/shm is shared by the whole machine, so the process id keeps test runs at the same
        // time apart.
        const fs::path shm = fs::path("/dev/shm") / ("velmora-test-" + std::to_string(::getpid()) + "-" + stem);
        // Clears what an earlier process with the same id may have left. create_directories
        // returns true only when it made something new, so a leftover folder would drop the tmpfs
        // from the list.
        fs::remove_all(shm, error);
        if (fs::create_directories(shm, error))
            folders.push_back(shm);
    }
    return folders;
}

// A child that starts writing `target`, says so, and is killed with SIGKILL
// mid-write: nothing of it runs after that.
void killWriterMidway(const fs::path& target, bool allowUnnamed)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Opened after the fork, so the parent has no copy of the descriptor that would keep the
        // file open beyond the child's death.
        files::PendingFile pending(target, {allowUnnamed});
        const std::string block(1 << 20, 'x');
        // _exit skips exit handlers and destructors inherited from the test process, which must
        // not run a second time in the child.
        if (!pending.ok() || ::write(pending.descriptor(), block.data(), block.size()) < 0)
            ::_exit(1);
        // Sent only after the first block is written, so the parent kills a writer that already
        // has data in its file.
        char byte = 1;
        (void)::write(ready[1], &byte, 1);
        // pause returns after a handled signal; the loop keeps the child from ever running on into
        // the parent's half of the function.
        for (;;)
            ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the writer never started";
    ::kill(child, SIGKILL);
    // Waiting for the child makes sure it has really ended, with its descriptors closed and its
    // locks released, before the caller looks at the folder.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace

TEST(PendingFile, AWriterKilledMidwayLeavesNothingOnceTheFolderIsNextUsed)
{
    for (const fs::path& folder : sandboxes("pending-kill")) {
        for (const bool allowUnnamed : {true, false}) {
            SCOPED_TRACE(folder.string() + (allowUnnamed ? " unnamed" : " named"));
            const fs::path target = folder / "cut.mp4";
            killWriterMidway(target, allowUnnamed);
            {
                // allowUnnamed is a permission, not a promise: the probe shows which kind this
                // folder really gives, and so which outcome to expect from the killed writer.
                files::PendingFile probe(target, {allowUnnamed});
                ASSERT_TRUE(probe.ok());
                if (probe.isUnnamed()) {
                    // The probe is still open here, so the empty listing covers its own file as
                    // well as the killed writer's.
                    EXPECT_TRUE(namesIn(folder).empty()) << "an unnamed file dies with its process";
                    continue;
                }
            }
            // The probe's temporary went when its scope closed, so a count of one leaves room for
            // the killed writer's file only.
            ASSERT_EQ(namesIn(folder).size(), 1u) << "the killed writer's temporary is there";
            EXPECT_TRUE(files::isTemporaryName(namesIn(folder).front()));
            EXPECT_EQ(files::removeStaleTemporaries(folder), 1);
            EXPECT_TRUE(namesIn(folder).empty());
        }
        // Folders made in /dev/shm are removed here by the test. Searching backwards from position
        // 0 can match only at the start, so this is a prefix test.
        if (folder.string().rfind("/dev/shm/", 0) == 0)
            fs::remove_all(folder);
    }
}

TEST(PendingFile, AStaleTemporaryIsToldFromALiveOne)
{
    const fs::path folder = testsupport::freshFolder("pending-live");
    // Passing false forces a named temporary; an unnamed file would vanish with the child and
    // leave nothing to tell apart.
    killWriterMidway(folder / "dead.mp4", false);
    files::PendingFile live(folder / "live.mp4", {false});
    ASSERT_TRUE(live.ok());
    writeText(live.descriptor(), "still being written");
    std::ofstream(folder / ".notes.velmora-abc") << "not ours: the wrong shape\n";
    std::ofstream(folder / "cut.mp4.velmora-ABCDEF") << "not hidden: not ours\n";

    // Zero for two reasons: the dead writer's temporary belongs to dead.mp4, which the name leaves
    // out, and the one for live.mp4 is still held by its writer.
    EXPECT_EQ(files::removeStaleTemporaries(folder, "live.mp4"), 0) << "only temporaries of that name";
    EXPECT_EQ(files::removeStaleTemporaries(folder), 1) << "the dead writer's only";
    // Part of the live temporary's name is not known beforehand, so it is asked for, and the
    // expected list is sorted the way namesIn sorts.
    std::vector<std::string> left{".notes.velmora-abc", live.temporaryPath().filename().string(), "cut.mp4.velmora-ABCDEF"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(namesIn(folder), left);

    // The sweep must not have disturbed the live writer: its text still lands under the final
    // name.
    EXPECT_EQ(live.place("live.mp4", 0644, false), files::PendingFile::Outcome::placed);
    EXPECT_EQ(contents(folder / "live.mp4"), "still being written");
}

TEST(PendingFile, PlacesUnderEachPolicyAndNeverLeavesATemporary)
{
    for (const fs::path& folder : sandboxes("pending-place")) {
        for (const bool allowUnnamed : {true, false}) {
            SCOPED_TRACE(folder.string() + (allowUnnamed ? " unnamed" : " named"));
            // Each round needs an empty folder, since new.mp4 from the round before would make
            // that name taken.
            fs::remove_all(folder);
            fs::create_directories(folder);
            std::ofstream(folder / "taken.mp4") << "the user's own file";

            files::PendingFile fresh(folder / "new.mp4", {allowUnnamed});
            ASSERT_TRUE(fresh.ok());
            writeText(fresh.descriptor(), "new");
            EXPECT_EQ(fresh.place("new.mp4", 0640, false), files::PendingFile::Outcome::placed);
            EXPECT_EQ(fresh.syncSeconds(), 0) << "a new name needs no flush first";
            struct stat status {};
            ::stat((folder / "new.mp4").c_str(), &status);
            // The mask drops the file type bits and leaves the permissions handed to place.
            EXPECT_EQ(status.st_mode & 0777, 0640u);

            files::PendingFile kept(folder / "taken.mp4", {allowUnnamed});
            writeText(kept.descriptor(), "must not land");
            EXPECT_EQ(kept.place("taken.mp4", 0644, false), files::PendingFile::Outcome::nameTaken);
            EXPECT_EQ(contents(folder / "taken.mp4"), "the user's own file");
            EXPECT_EQ(kept.place("taken-2.mp4", 0644, false), files::PendingFile::Outcome::placed)
                << "another name may be tried after a taken one";

            files::PendingFile replacing(folder / "taken.mp4", {allowUnnamed});
            writeText(replacing.descriptor(), "replacement");
            EXPECT_EQ(replacing.place("taken.mp4", 0644, true), files::PendingFile::Outcome::placed);
            EXPECT_EQ(contents(folder / "taken.mp4"), "replacement");

            // All three pending files are still in scope, so it is placing that must have cleared
            // the temporaries, not their destructors.
            EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"new.mp4", "taken-2.mp4", "taken.mp4"}));
        }
        if (folder.string().rfind("/dev/shm/", 0) == 0)
            fs::remove_all(folder);
    }
}

TEST(PendingFile, AFolderRenamedMidwayKeepsNoTemporaryAndGetsNoFile)
{
    for (const bool allowUnnamed : {true, false}) {
        for (const bool placeAfterwards : {true, false}) {
            const fs::path base = testsupport::freshFolder("pending-moved");
            fs::create_directories(base / "out");
            {
                // The inner scope makes the destructor run before the folder is inspected below.
                files::PendingFile pending(base / "out" / "cut.mp4", {allowUnnamed});
                ASSERT_TRUE(pending.ok());
                writeText(pending.descriptor(), "half a movie");
                // The open file moves along with its folder, while the path the pending file was
                // given no longer leads anywhere.
                fs::rename(base / "out", base / "renamed");
                // Without a call to place, the destructor alone has to clear the temporary out of
                // the renamed folder.
                if (placeAfterwards) {
                    EXPECT_EQ(pending.place("cut.mp4", 0644, true), files::PendingFile::Outcome::folderMoved);
                }
            }
            EXPECT_TRUE(namesIn(base / "renamed").empty()) << (allowUnnamed ? "unnamed" : "named");
            // The old folder must not be made again just to have somewhere to put the file.
            EXPECT_FALSE(fs::exists(base / "out"));
        }
    }
}

// NFS, SMB and FUSE drives have neither RENAME_NOREPLACE nor hard links, and
// some offer unnamed files all the same. The whole file still takes a free
// name; a file that was there, appears just before our reservation, or
// replaces or fills it just after, is never replaced unless replacing was
// asked for, and then only once the new file is flushed.
TEST(PendingFile, OnAMountWithoutLinksAFileThatAppearedAtTheNameIsKept)
{
    enum class Appears { never, fromTheStart, beforeTheReservation, renamedOverTheReservation, writtenIntoTheReservation };
    // The letters repeat every 23 bytes, which divides no power of two, so a block copied to the
    // wrong offset would show up in the comparison.
    const std::string ours = [] {
        std::string bytes;
        for (int i = 0; i < 300'000; ++i)
            bytes += static_cast<char>('a' + i % 23);
        return bytes;
    }();
    for (const bool unnamedFiles : {true, false}) {
        for (const Appears appears : {Appears::never, Appears::fromTheStart, Appears::beforeTheReservation,
                 Appears::renamedOverTheReservation, Appears::writtenIntoTheReservation}) {
            for (const bool replace : {false, true}) {
                SCOPED_TRACE(std::string(unnamedFiles ? "unnamed files" : "no unnamed files") + ", case "
                    + std::to_string(static_cast<int>(appears)) + (replace ? ", replacing" : ", never replacing"));
                // Renamed over the reservation: an empty file, as another writer
                // taking the name the same way would leave it.
                const std::string theirs = appears == Appears::renamedOverTheReservation ? "" : "the user's own file";
                const fs::path folder = testsupport::freshFolder("pending-nolinks");
                const fs::path target = folder / "cut.mp4";
                testsupport::LimitedMount mount;
                mount.unnamedFiles = unnamedFiles;
                // Set once the other file is there. It keeps the hooks below from acting twice and
                // is checked at the end of the round.
                bool appeared = appears == Appears::fromTheStart;
                if (appeared)
                    std::ofstream(target) << theirs;
                // The name is compared because temporaries may be created through the same hook;
                // only the creation of the final name is the moment of interest.
                mount.beforeCreate = [&](const std::string& name) {
                    if (name == "cut.mp4" && appears == Appears::beforeTheReservation && !appeared) {
                        appeared = true;
                        std::ofstream(target) << theirs;
                    }
                };
                mount.afterCreate = [&](const std::string& name) {
                    if (name != "cut.mp4" || appeared)
                        return;
                    if (appears == Appears::renamedOverTheReservation) {
                        appeared = true;
                        // Written under another name and renamed, so the target becomes a
                        // different file from the reservation. Being empty too, it cannot be told
                        // from the reservation by its size.
                        std::ofstream(folder / "saved-elsewhere") << theirs;
                        fs::rename(folder / "saved-elsewhere", target);
                    } else if (appears == Appears::writtenIntoTheReservation) {
                        appeared = true;
                        // Opening the existing name writes into the reservation itself: it stays
                        // the same file, and only what is in it has changed.
                        std::ofstream(target) << theirs;
                    }
                };
                // Must be in place before the pending file is made. Declared after the mount and
                // before the pending file, it is also destroyed between them, so the pending
                // file's cleanup still meets the limits.
                files::SystemCallsOverride limited(testsupport::limitedMountCalls(mount));

                files::PendingFile pending(target);
                ASSERT_TRUE(pending.ok());
                EXPECT_EQ(pending.isUnnamed(), unnamedFiles);
                writeText(pending.descriptor(), ours);
                const files::PendingFile::Outcome outcome = pending.place("cut.mp4", 0640, replace);

                std::vector<std::string> left{"cut.mp4"};
                if (appears == Appears::never || replace) {
                    EXPECT_EQ(outcome, files::PendingFile::Outcome::placed) << pending.error();
                    // Compared inside EXPECT_TRUE so that a failure does not print 300,000 bytes
                    // twice.
                    EXPECT_TRUE(contents(target) == ours) << "the whole file took the name";
                    struct stat status {};
                    ::stat(target.c_str(), &status);
                    EXPECT_EQ(status.st_mode & 0777, 0640u);
                    if (appears != Appears::never)
                        EXPECT_GT(pending.syncSeconds(), 0) << "replaced before the new file was flushed";
                } else {
                    EXPECT_EQ(outcome, files::PendingFile::Outcome::nameTaken) << pending.error();
                    EXPECT_EQ(contents(target), theirs);
                    // A taken name does not use up the pending file: the same content can still go
                    // to the next name.
                    EXPECT_EQ(pending.place("cut-2.mp4", 0644, false), files::PendingFile::Outcome::placed);
                    EXPECT_TRUE(contents(folder / "cut-2.mp4") == ours);
                    // Goes in front because '-' sorts before '.', so "cut-2.mp4" comes ahead of
                    // "cut.mp4".
                    left.insert(left.begin(), "cut-2.mp4");
                }
                // Guards the test itself: if a hook had not fired, the round would have passed
                // without another file ever getting in the way.
                EXPECT_EQ(appeared, appears != Appears::never);
                EXPECT_EQ(namesIn(folder), left) << "a temporary or a reservation was left";
            }
        }
    }
}
