/*
 * Checks how AppState edits its source list and what it tears down along the way: removal and
 * clearing release the player, rewind the playhead and choose a new current source. Each outcome
 * is also reported in the status text, which the tests compare literally. A fake player stands in
 * for real playback, and the tests keep their own pointer to it so they can inspect it after the
 * model has let go. The export and import flags decide whether an edit is allowed at all.
 */
#include "ModelTestSupport.h"

#include "store/Loc.h"
#include "support/FakePlayer.h"

using namespace modeltest;
using testsupport::FakePlayer;

namespace {

// Adds no setup of its own: each test adds its sources first, then attaches a player if it needs
// one.
class SourceList : public ModelTest {
protected:
    // Gives the model a playing player with a live time observer.
    std::shared_ptr<FakePlayer> playing(double at)
    {
        // The player is wired in by hand instead of through the model's own play(), so the tests
        // start from a known playing state. The returned pointer keeps it alive after the model
        // drops its reference.
        auto player = std::make_shared<FakePlayer>();
        player->time = at;
        player->play();
        state->player = player;
        state->timeObserver = player->addPeriodicTimeObserver(1.0 / 30, state.get(), [](double) {});
        state->setIsPlaying(true);
        return player;
    }
};

TEST_F(SourceList, RemovingTheCurrentSourceMakesTheFirstRemainingCurrent)
{
    const QList<QUuid> ids = add({makeItem("a.mp4", 10), makeItem("b.mp4", 10), makeItem("c.mp4", 10)});
    // c is selected along with a to show that removing the current source resets the selection to
    // the new current source, b, and does not keep c.
    state->setSelection({ids[0], ids[2]});
    const std::shared_ptr<FakePlayer> player = playing(5.0);

    state->removeSource(ids[0]);

    EXPECT_EQ(state->sources().size(), 2);
    EXPECT_EQ(state->primaryID(), ids[1]);
    EXPECT_EQ(state->selection(), QSet<QUuid>{ids[1]});
    EXPECT_EQ(state->status(), QStringLiteral("已移除 · a.mp4 · 剩 2 条"));
    EXPECT_EQ(state->playhead(), 0);
    // The player is released: paused, unloaded, its observer removed.
    EXPECT_FALSE(state->player);
    EXPECT_FALSE(state->timeObserver);
    EXPECT_FALSE(state->isPlaying());
    EXPECT_GE(player->pauseCalls, 1);
    EXPECT_TRUE(player->unloaded);
    EXPECT_EQ(player->observerCount(), 0u);
}

// Even when the current source stays, a removal releases the player and rewinds. Its zoom and
// start survive.
TEST_F(SourceList, RemovingAnotherSourceKeepsTheCurrentButRewinds)
{
    const QList<QUuid> ids = add({makeItem("a.mp4", 10), makeItem("b.mp4", 10), makeItem("c.mp4", 10)});
    state->select(ids[1], false, false, {});
    state->setZoom(4, 5);
    state->setPlayhead(3);
    auto player = std::make_shared<FakePlayer>();
    state->player = player;

    state->removeSource(ids[2]);
    EXPECT_EQ(state->primaryID(), ids[1]);
    EXPECT_EQ(state->playhead(), 0);
    EXPECT_FALSE(state->player);
    EXPECT_EQ(state->timelineZoom, 4); // the current source's own view, re-applied
    EXPECT_EQ(state->timelineStart, 5);
    EXPECT_EQ(state->status(), QStringLiteral("已移除 · c.mp4 · 剩 2 条"));

    state->removeSource(QUuid::createUuid()); // not listed: nothing at all
    EXPECT_EQ(state->status(), QStringLiteral("已移除 · c.mp4 · 剩 2 条"));

    // a goes first so that b is current until the list runs empty; then the view returns to zoom
    // 1.
    state->removeSource(ids[0]);
    state->removeSource(ids[1]);
    EXPECT_TRUE(state->sources().isEmpty());
    EXPECT_FALSE(state->primaryID());
    EXPECT_TRUE(state->selection().isEmpty());
    EXPECT_EQ(state->timelineZoom, 1);
    EXPECT_EQ(state->status(), QStringLiteral("已移除 · b.mp4 · 剩 0 条"));
}

// The selection takes precedence over the current source. Removing a and c leaves b, d and e, and
// b becomes current although d was not removed.
TEST_F(SourceList, RemoveSelectedRemovesTheSelectionOrElseTheCurrentSource)
{
    const QList<QUuid> ids = add({makeItem("a.mp4", 10), makeItem("b.mp4", 10), makeItem("c.mp4", 10),
                                  makeItem("d.mp4", 10), makeItem("e.mp4", 10)});
    state->select(ids[3], false, false, {});
    state->setSelection({ids[0], ids[2]});
    state->removeSelected();
    EXPECT_EQ(state->sources().size(), 3);
    EXPECT_EQ(state->primaryID(), ids[1]); // the first remaining, even though d was current
    EXPECT_EQ(state->selection(), QSet<QUuid>{ids[1]});
    EXPECT_EQ(state->status(), QStringLiteral("已移除 2 条素材 · 剩 3 条"));

    // With an empty selection the current source, b, is removed, leaving d and e.
    state->setSelection({});
    state->removeSelected();
    EXPECT_EQ(state->sources().size(), 2);
    EXPECT_EQ(state->sources()[0].id(), ids[3]);
    EXPECT_EQ(state->status(), QStringLiteral("已移除 1 条素材 · 剩 2 条"));

    state->setSelection({});
    state->setPrimaryID(std::nullopt);
    state->setStatus("unchanged");
    state->removeSelected(); // nothing selected and no current source
    EXPECT_EQ(state->sources().size(), 2);
    EXPECT_EQ(state->status(), "unchanged");
}

// isBusy() is true during an export or an import, but the refusal depends on the export alone. The
// two are tracked separately: if the end of an import cleared a shared flag, the list would open
// up in the middle of an export.
TEST_F(SourceList, ARunningExportRefusesRemovalAndClearingButAnImportDoesNot)
{
    const QList<QUuid> ids = add({makeItem("a.mp4", 10), makeItem("b.mp4", 10), makeItem("c.mp4", 10)});
    const QString refusal = L(QStringLiteral("导出进行中，先等它结束"));

    state->setExportRunning(true);
    state->removeSelected();
    EXPECT_EQ(state->sources().size(), 3);
    EXPECT_EQ(state->status(), refusal);
    // Overwrites the first refusal so that the next check proves clearSources() reports its own.
    state->setStatus("x");
    state->clearSources();
    EXPECT_EQ(state->sources().size(), 3);
    EXPECT_EQ(state->status(), refusal);
    // A single row may still go while an export runs.
    state->removeSource(ids[2]);
    EXPECT_EQ(state->sources().size(), 2);

    // An import ending during the export must not lift the refusal.
    state->beginImport();
    state->endImport();
    EXPECT_TRUE(state->isBusy());
    state->removeSelected();
    EXPECT_EQ(state->sources().size(), 2);
    state->setExportRunning(false);
    EXPECT_FALSE(state->isBusy());

    // While only an import runs the list can be edited.
    state->beginImport();
    EXPECT_TRUE(state->isBusy());
    state->removeSelected();
    EXPECT_EQ(state->sources().size(), 1);
    state->endImport();
}

TEST_F(SourceList, ClearingEmptiesEverythingAndReportsTheCount)
{
    add({makeItem("a.mp4", 10), makeItem("b.mp4", 10)});
    const std::shared_ptr<FakePlayer> player = playing(4.0);
    state->clearSources();
    EXPECT_TRUE(state->sources().isEmpty());
    EXPECT_TRUE(state->selection().isEmpty());
    EXPECT_FALSE(state->primaryID());
    EXPECT_EQ(state->playhead(), 0);
    EXPECT_FALSE(state->player);
    EXPECT_FALSE(state->isPlaying());
    EXPECT_EQ(player->observerCount(), 0u);
    EXPECT_EQ(state->status(), QStringLiteral("已清空列表（2 条）"));

    // Clearing an empty list still reports, with a count of 0, whereas removeSelected() with
    // nothing to remove leaves the status alone.
    state->clearSources();
    EXPECT_EQ(state->status(), QStringLiteral("已清空列表（0 条）"));
}

// pause() copies the player's time to the playhead, limited to the clip's length. It does so even
// when playback has already stopped, which the later calls rely on.
TEST_F(SourceList, PausingLeavesThePlayheadWhereThePlayerIs)
{
    add({makeItem("a.mp4", 10)});
    const std::shared_ptr<FakePlayer> player = playing(3.0);
    // Set by hand to show that pausing also cancels a start that is still under way.
    state->startingPlayback = true;
    state->pause();
    EXPECT_FALSE(state->isPlaying());
    EXPECT_FALSE(state->startingPlayback);
    EXPECT_FALSE(state->timeObserver);
    EXPECT_DOUBLE_EQ(state->playhead(), 3.0);
    EXPECT_EQ(player->rate(), 0);

    player->time = 99; // clamped to the clip
    state->pause();
    EXPECT_DOUBLE_EQ(state->playhead(), 10.0);
    player->time.reset(); // no valid time: the playhead stays
    state->pause();
    EXPECT_DOUBLE_EQ(state->playhead(), 10.0);
}

// With no sources the call does nothing and the initial status stays.
TEST_F(SourceList, SelectAllReportsTheCount)
{
    state->selectAll();
    EXPECT_EQ(state->status(), L(QStringLiteral("就绪")));
    const QList<QUuid> ids = add({makeItem("a.mp4", 10), makeItem("b.mp4", 10), makeItem("c.mp4", 10)});
    // Without a current source, selecting all makes the first one current.
    state->setPrimaryID(std::nullopt);
    state->selectAll();
    EXPECT_EQ(state->selection(), (QSet<QUuid>{ids[0], ids[1], ids[2]}));
    EXPECT_EQ(state->primaryID(), ids[0]);
    EXPECT_EQ(state->status(), QStringLiteral("已选 3 条"));
}

} // namespace
