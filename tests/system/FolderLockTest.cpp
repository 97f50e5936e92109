#include "system/FolderLock.h"
#include "support/Fixtures.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using files::FolderLock;
using namespace std::chrono_literals;

namespace {

const std::string kName = ".instance.lock";

} // namespace

// Two opens of the lock file are two holders, even within one process, so
// one test process stands for two instances of the program.
TEST(FolderLock, OneHolderAtATimeAndTheNextTakesOverWhenItLetsGo)
{
    const fs::path folder = testsupport::freshFolder("lock-two");
    auto first = std::make_unique<FolderLock>(folder, kName);
    ASSERT_EQ(first->state(), FolderLock::State::held) << first->error();
    FolderLock second(folder, kName);
    EXPECT_EQ(second.state(), FolderLock::State::heldElsewhere);
    EXPECT_FALSE(second.tryAgain());
    EXPECT_FALSE(second.waitUntilHeld(60ms));

    // Let go a moment after the waiting starts: the waiter gets it well
    // within its bound.
    std::thread releaser([&first] {
        std::this_thread::sleep_for(80ms);
        first.reset();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(second.waitUntilHeld(5s));
    releaser.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_TRUE(second.held());
}

// A cleaner (or a user) deleting the lock file while the folder is in use
// must not let a second holder in.
TEST(FolderLock, TheLockOutlivesItsFile)
{
    const fs::path folder = testsupport::freshFolder("lock-deleted");
    FolderLock first(folder, kName, FolderLock::Reach::folderToo);
    ASSERT_TRUE(first.held());
    fs::remove(folder / kName);
    FolderLock second(folder, kName, FolderLock::Reach::folderToo);
    EXPECT_EQ(second.state(), FolderLock::State::heldElsewhere);
    EXPECT_FALSE(second.waitUntilHeld(60ms));
}

// The feedback queue locks a file of its own in the instance's data folder:
// the instance's hold on the folder must not keep it waiting, and it must
// not keep the instance out.
TEST(FolderLock, AFileLockBesideTheFoldersHoldIsItsOwn)
{
    const fs::path folder = testsupport::freshFolder("lock-beside");
    FolderLock instance(folder, kName, FolderLock::Reach::folderToo);
    ASSERT_TRUE(instance.held());
    FolderLock queue(folder, ".feedback-queue.lock");
    EXPECT_TRUE(queue.held()) << queue.error();

    const fs::path other = testsupport::freshFolder("lock-beside-first");
    FolderLock queueFirst(other, ".feedback-queue.lock");
    ASSERT_TRUE(queueFirst.held());
    FolderLock instanceAfter(other, kName, FolderLock::Reach::folderToo);
    EXPECT_TRUE(instanceAfter.held()) << instanceAfter.error();
}

// A program started while the lock is held (the relaunch of a language
// switch) must not keep it once its starter has gone.
TEST(FolderLock, AStartedProgramDoesNotInheritTheLock)
{
    const fs::path folder = testsupport::freshFolder("lock-exec");
    auto holder = std::make_unique<FolderLock>(folder, kName);
    ASSERT_TRUE(holder->held());
    QProcess child;
    child.start("sleep", {"10"});
    ASSERT_TRUE(child.waitForStarted());
    holder.reset();
    FolderLock next(folder, kName);
    EXPECT_TRUE(next.held());
    child.kill();
    child.waitForFinished();
}

TEST(FolderLock, AnUnusablePlaceFailsWithAReason)
{
    const fs::path base = testsupport::freshFolder("lock-bad");
    fs::create_directory(base / "links");
    fs::create_symlink(base / "elsewhere", base / "links" / kName);
    fs::create_directory(base / "folder-in-place");
    fs::create_directory(base / "folder-in-place" / kName);
    for (const fs::path& folder : {base / "missing", base / "links", base / "folder-in-place"}) {
        FolderLock lock(folder, kName);
        EXPECT_EQ(lock.state(), FolderLock::State::failed) << folder;
        EXPECT_FALSE(lock.error().empty()) << folder;
        EXPECT_FALSE(lock.waitUntilHeld(10ms));
    }
    EXPECT_FALSE(fs::exists(base / "elsewhere")) << "the link was followed";
}
