/*
 * Exercises the cancel switch for running exports: cancelling sets a flag and calls cancelExport
 * on each registered session, and new registrations are refused until begin clears the flag. Each
 * test that cancels builds its own ExportControl, so no cancelled state carries over to another
 * test through the shared instance.
 */
#include "engine/ExportControl.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

// Counts calls instead of setting a flag, so a session that is told twice fails the test too.
class CountingSession : public ExportSession {
public:
    void cancelExport() override { ++cancels; }
    std::atomic<int> cancels{0};
};

TEST(ExportControl, CancelReachesEachRegisteredSessionOnce)
{
    ExportControl control;
    auto first = std::make_shared<CountingSession>();
    auto second = std::make_shared<CountingSession>();
    auto gone = std::make_shared<CountingSession>();
    EXPECT_TRUE(control.registerSession(first));
    EXPECT_TRUE(control.registerSession(first)); // keyed by identity: still one entry
    EXPECT_TRUE(control.registerSession(second));
    EXPECT_TRUE(control.registerSession(gone));
    // The test still holds gone, so its count of 0 below comes from the unregistering and not from
    // the object having died.
    control.unregisterSession(gone.get());
    control.unregisterSession(gone.get()); // absent: nothing happens

    EXPECT_FALSE(control.isCancelled());
    control.cancel();
    EXPECT_TRUE(control.isCancelled());
    EXPECT_EQ(first->cancels, 1);
    EXPECT_EQ(second->cancels, 1);
    EXPECT_EQ(gone->cancels, 0);
}

TEST(ExportControl, CancelledBatchRefusesNewSessionsUntilBegin)
{
    ExportControl control;
    auto old = std::make_shared<CountingSession>();
    ASSERT_TRUE(control.registerSession(old));
    control.cancel();
    auto late = std::make_shared<CountingSession>();
    // A refused session is not cancelled on the caller's behalf: the false result is the only sign
    // it gets.
    EXPECT_FALSE(control.registerSession(late));
    EXPECT_EQ(late->cancels, 0);

    control.begin();
    EXPECT_FALSE(control.isCancelled());
    EXPECT_EQ(old->cancels, 1); // begin leaves registered sessions alone
    EXPECT_TRUE(control.registerSession(late));
}

// A session may call back into the registry from cancelExport (as a finishing
// export unregisters itself); the registry lock must not be held then.
TEST(ExportControl, SessionsAreCancelledOutsideTheLock)
{
    class ReentrantSession : public ExportSession {
    public:
        explicit ReentrantSession(ExportControl& control) : control_(control) {}
        void cancelExport() override
        {
            // Starts false, so the expectation below fails both when cancelExport never runs and
            // when the flag is set only after the sessions are called.
            sawCancelled = control_.isCancelled();
            control_.unregisterSession(this);
        }
        bool sawCancelled = false;

    private:
        ExportControl& control_;
    };
    ExportControl control;
    auto session = std::make_shared<ReentrantSession>(control);
    ASSERT_TRUE(control.registerSession(session));
    control.cancel();
    EXPECT_TRUE(session->sawCancelled);
}

TEST(ExportControl, SharedIsOneInstance)
{
    EXPECT_EQ(&ExportControl::shared(), &ExportControl::shared());
}

} // namespace
