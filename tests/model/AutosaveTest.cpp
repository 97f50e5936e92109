/*
 * Checks when the project is written to disk and what survives when writing fails. Three paths
 * lead to a save: a delayed one after edge edits, a repeating timer, and a direct call. Time is
 * moved by hand through the scheduler, so delays are exact, but timed writes run on another thread
 * and have to be waited for before looking at the file.
 */
#include "ModelTestSupport.h"
#include "support/Fixtures.h"

#include <cmath>
#include <fstream>

using namespace modeltest;
namespace fs = std::filesystem;

namespace {

class Autosave : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        folder = testsupport::freshFolder("autosave");
        home = std::make_unique<ScopedEnv>("TARNELL_HOME", folder.string());
        target = folder / "autosave.velmora";
    }

    // Whether a save happened since the last call: each save replaces the file.
    bool savedSinceLastLook()
    {
        // Without the wait, a write still under way on the save thread would be missed now and
        // wrongly counted at the next look.
        state->waitForSaves();
        const bool saved = fs::exists(target);
        fs::remove(target);
        return saved;
    }

    fs::path folder;
    fs::path target;
    std::unique_ptr<ScopedEnv> home;
};

} // namespace

TEST_F(Autosave, EdgeEditsAreSavedOnceASecondAfterTheLast)
{
    state->setSources({makeItem("a.mp4", 10)});
    // Edits fall at 0, 0.3, 0.6, 0.9 and 1.2 s, and the clock stands at 1.5 s after the loop. The
    // save is due at 2.2 s: nothing at 2.19, written at 2.21.
    for (int edit = 0; edit < 5; ++edit) {
        state->scheduleAutosave();
        scheduler.advance(0.3);
    }
    // The last edit came at 1.2 s.
    scheduler.advance(2.19 - 1.5);
    EXPECT_FALSE(savedSinceLastLook());
    scheduler.advance(0.02);
    EXPECT_TRUE(savedSinceLastLook());
    scheduler.advance(10);
    EXPECT_FALSE(savedSinceLastLook()) << "one write for the whole series";
}

TEST_F(Autosave, TheTimerSavesEveryTwelveSecondsButNeverAnEmptyList)
{
    state->startAutosaveTimer();
    scheduler.advance(12);
    EXPECT_FALSE(savedSinceLastLook()) << "an empty list is never written";

    state->setSources({makeItem("a.mp4", 10)});
    scheduler.advance(11.9);
    EXPECT_FALSE(savedSinceLastLook());
    scheduler.advance(0.1);
    EXPECT_TRUE(savedSinceLastLook());
    scheduler.advance(12);
    EXPECT_TRUE(savedSinceLastLook());

    // Clearing the list leaves the last project on disk for the next launch.
    scheduler.advance(12);
    const std::string last = readText(target);
    state->clearSources();
    scheduler.advance(24);
    EXPECT_EQ(readText(target), last);

    state->startAutosaveTimer(5); // a second start replaces the first timer
    state->setSources({makeItem("b.mp4", 10)});
    // Called for its side effect: it removes the file left by the earlier list, so the next check
    // sees only what the 5-second timer writes.
    savedSinceLastLook();
    scheduler.advance(5);
    EXPECT_TRUE(savedSinceLastLook());
    // A first timer still running would make this two.
    EXPECT_EQ(scheduler.pendingCount(), 1u);
}

TEST_F(Autosave, AFailedSaveKeepsThePreviousFileAndSaysSo)
{
    state->setSources({makeItem("a.mp4", 10)});
    state->autosave();
    const std::string previous = readText(target);
    ASSERT_FALSE(previous.empty());

    state->updateSources([](QList<SourceItem>& list) { list[0].segments[0].outPoint = std::nan(""); });
    state->autosave();
    EXPECT_TRUE(state->status().startsWith(QStringLiteral("保存项目失败："))) << state->status().toStdString();
    EXPECT_EQ(readText(target), previous);

    // A target whose folder cannot be made.
    std::ofstream(folder / "plain-file") << "x";
    // A regular file stands where the parent folder should be, so no folder can be made there.
    state->setProjectURL(QString::fromStdString((folder / "plain-file" / "p.velmora").string()));
    state->setSources({makeItem("b.mp4", 10)});
    state->autosave();
    EXPECT_TRUE(state->status().startsWith(QStringLiteral("保存项目失败："))) << state->status().toStdString();
}

TEST_F(Autosave, InAndOutPointsWaitForTheTimer)
{
    state->startAutosaveTimer();
    add({makeItem("a.mp4", 10)});
    state->setInPoint(0);
    state->setOutPoint(5);
    scheduler.advance(11.9);
    // An edge edit would have been saved after about one second, so 11.9 s without a file rules
    // that path out.
    EXPECT_FALSE(savedSinceLastLook()) << "no save of its own, not even the edge-edit one";
    scheduler.advance(0.1);
    EXPECT_TRUE(savedSinceLastLook());
}

TEST_F(Autosave, ATimedSaveRunsOffTheMainThreadAndASaveAfterItLandsLast)
{
    state->startAutosaveTimer();
    state->setSources({makeItem("a.mp4", 10)});
    scheduler.advance(12); // handed to the save thread
    state->setSources({makeItem("b.mp4", 10)});
    state->autosave(); // waits for the timed one, then writes the newer list
    EXPECT_EQ(readProject(target).sources.at(0).path, "/clips/b.mp4");
    // Reading again after the wait catches an older save that finishes late and puts a.mp4 back.
    state->waitForSaves();
    EXPECT_EQ(readProject(target).sources.at(0).path, "/clips/b.mp4");
}
