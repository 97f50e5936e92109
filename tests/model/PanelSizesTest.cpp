/*
 * Checks how panel sizes travel between AppState and the shared PrefsStore. Widths go out through
 * scheduleWidthSave, which holds them for 0.4 s after the latest call and then stores them in one
 * assignment, or through flushWidthSave, which stores them at once. Stored sizes come back when an
 * AppState is built or applyPrefsLayout runs, and are held to PrefsLimits. Time moves only by
 * scheduler.advance, and a Counter on prefsWillChange shows how often the store is assigned.
 */
#include "ModelTestSupport.h"

#include "store/PrefsStore.h"

using namespace modeltest;

namespace {

TEST_F(ModelTest, AWidthDragIsSavedOnceAfterItRests)
{
    PrefsStore& store = PrefsStore::shared();
    const double inspectorBefore = store.prefs().inspectorWidth;
    Counter assignments(&store, &PrefsStore::prefsWillChange);

    for (int i = 0; i < 100; ++i) {
        const double width = 200 + i;
        state->setSidebarWidth(width);
        state->scheduleWidthSave(true, width);
        // Each call restarts the wait. The loop spans 2 s, so a wait counted from the first call
        // would have ended inside it.
        scheduler.advance(0.02);
    }
    EXPECT_EQ(assignments.count, 0);
    // The last pass already used 0.02 s, so this reaches 0.39 s and the next 0.01 s completes 0.4.
    // The width stored is the last one, 200 + 99 = 299.
    scheduler.advance(0.37);
    EXPECT_EQ(assignments.count, 0);
    scheduler.advance(0.01);
    EXPECT_EQ(assignments.count, 1);
    EXPECT_EQ(store.prefs().sidebarWidth, 299);
    EXPECT_EQ(store.prefs().inspectorWidth, inspectorBefore);
    scheduler.advance(5);
    EXPECT_EQ(assignments.count, 1);
}

TEST_F(ModelTest, SidebarThenInspectorWithinTheWaitKeepsBothWidths)
{
    PrefsStore& store = PrefsStore::shared();
    Counter assignments(&store, &PrefsStore::prefsWillChange);
    state->setSidebarWidth(300);
    state->scheduleWidthSave(true, 300);
    scheduler.advance(0.1);
    state->setInspectorWidth(280);
    state->scheduleWidthSave(false, 280);
    // The wait runs from the inspector's call, 0.5 s after the sidebar's.
    scheduler.advance(0.4);
    EXPECT_EQ(assignments.count, 1);
    EXPECT_EQ(store.prefs().sidebarWidth, 300);
    EXPECT_EQ(store.prefs().inspectorWidth, 280);

    // A later save of one panel leaves the other as stored.
    state->scheduleWidthSave(false, 260);
    scheduler.advance(0.4);
    EXPECT_EQ(store.prefs().sidebarWidth, 300);
    EXPECT_EQ(store.prefs().inspectorWidth, 260);
}

TEST_F(ModelTest, APendingWidthSaveDiesWithTheModel)
{
    PrefsStore& store = PrefsStore::shared();
    const double before = store.prefs().sidebarWidth;
    Counter assignments(&store, &PrefsStore::prefsWillChange);
    state->scheduleWidthSave(true, before + 50);
    // The scheduler outlives the model, so advancing it would run any save left behind.
    state.reset();
    scheduler.advance(1);
    EXPECT_EQ(assignments.count, 0);
    EXPECT_EQ(store.prefs().sidebarWidth, before);
}

TEST_F(ModelTest, FlushingWritesAWaitingWidthAtOnceAndOnlyOnce)
{
    PrefsStore& store = PrefsStore::shared();
    Counter assignments(&store, &PrefsStore::prefsWillChange);
    state->flushWidthSave();
    EXPECT_EQ(assignments.count, 0);

    state->scheduleWidthSave(true, 333);
    state->scheduleWidthSave(false, 222);
    scheduler.advance(0.1);
    state->flushWidthSave();
    EXPECT_EQ(assignments.count, 1);
    EXPECT_EQ(store.prefs().sidebarWidth, 333);
    EXPECT_EQ(store.prefs().inspectorWidth, 222);
    // Nothing is left to run later.
    scheduler.advance(1);
    state->flushWidthSave();
    EXPECT_EQ(assignments.count, 1);
}

TEST_F(ModelTest, StoredPanelSizesOutOfRangeAreHeldToTheDragLimits)
{
    PrefsStore& store = PrefsStore::shared();
    const Prefs before = store.prefs();
    for (const double stored : {1e308, -1e308, -500.0, 0.0, 100000.0}) {
        SCOPED_TRACE(stored);
        Prefs prefs = before;
        prefs.sidebarWidth = stored;
        prefs.inspectorWidth = stored;
        prefs.timelinePaneH = stored;
        store.setPrefs(prefs);
        // The constructor reads the stored sizes, so setPrefs has to come first.
        const AppState fresh(scheduler);
        EXPECT_GE(fresh.sidebarWidth(), PrefsLimits::sidebarMinWidth);
        EXPECT_LE(fresh.sidebarWidth(), PrefsLimits::sidebarMaxWidth);
        EXPECT_GE(fresh.inspectorWidth(), PrefsLimits::inspectorMinWidth);
        EXPECT_LE(fresh.inspectorWidth(), PrefsLimits::inspectorMaxWidth);
        EXPECT_GE(fresh.timelinePaneH(), PrefsLimits::timelinePaneMinHeight);
        EXPECT_LE(fresh.timelinePaneH(), PrefsLimits::timelinePaneMaxHeight);
        // A layout reset reads them again through the same limits.
        state->applyPrefsLayout();
        EXPECT_LE(state->sidebarWidth(), PrefsLimits::sidebarMaxWidth);
        EXPECT_GE(state->timelinePaneH(), PrefsLimits::timelinePaneMinHeight);
    }
    // The store is shared beyond this test, so the extreme sizes must not stay in it.
    store.setPrefs(before);
}

} // namespace
