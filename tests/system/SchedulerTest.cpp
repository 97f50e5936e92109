/*
 * Checks timed calls mostly without waiting: advancing a manual scheduler moves its clock and runs
 * what falls due on the way. The debouncer puts its call on such a scheduler, while the throttle
 * is given just a clock and asked whether it may pass. The last tests use the application's
 * scheduler, whose calls run only once a Qt event loop is turning.
 */
#include "system/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(ManualScheduler, RunsDueCallsInDeadlineOrderWithTheClockAtEachDeadline)
{
    ManualScheduler scheduler(10.0);
    std::vector<std::pair<std::string, double>> runs;
    // The name is captured by value because the parameter is gone by the time the returned call
    // runs.
    auto record = [&](std::string name) {
        return [&, name] { runs.emplace_back(name, scheduler.clock().now()); };
    };
    scheduler.after(0.5, nullptr, record("b"));
    scheduler.after(0.2, nullptr, record("a"));
    scheduler.after(0.5, nullptr, record("c")); // same deadline: scheduled later, runs later
    scheduler.after(2.0, nullptr, record("late"));

    // Stops at 10.19, just short of "a" at 10.2. The next step goes to 10.6 in one go, yet each
    // call must see its own deadline on the clock; "late", due at 12.0, stays pending.
    scheduler.advance(0.19);
    EXPECT_TRUE(runs.empty());
    scheduler.advance(0.41);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], std::make_pair(std::string("a"), 10.2));
    EXPECT_EQ(runs[1], std::make_pair(std::string("b"), 10.5));
    EXPECT_EQ(runs[2], std::make_pair(std::string("c"), 10.5));
    EXPECT_DOUBLE_EQ(scheduler.clock().now(), 10.6);
    EXPECT_EQ(scheduler.pendingCount(), 1u);
}

TEST(ManualScheduler, CallsScheduledWhileRunningFallDueInTheSameAdvance)
{
    ManualScheduler scheduler;
    std::vector<double> times;
    scheduler.after(0.1, nullptr, [&] {
        times.push_back(scheduler.clock().now());
        // Counted from the outer call's deadline, 0.1, and not from the end of the advance, so it
        // falls due at 0.2.
        scheduler.after(0.1, nullptr, [&] { times.push_back(scheduler.clock().now()); });
    });
    scheduler.advance(1.0);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_DOUBLE_EQ(times[0], 0.1);
    EXPECT_DOUBLE_EQ(times[1], 0.2);
}

TEST(ManualScheduler, RepeatingCallsAndCancellation)
{
    ManualScheduler scheduler;
    int ticks = 0;
    // Declared first and captured by reference, since every returns the id only after the callback
    // has been made.
    Scheduler::TaskId id = 0;
    id = scheduler.every(0.5, nullptr, [&] {
        if (++ticks == 3)
            scheduler.cancel(id); // a repeating call may stop itself
    });
    scheduler.advance(10.0);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(scheduler.isPending(id));

    int once = 0;
    const Scheduler::TaskId single = scheduler.after(1.0, nullptr, [&] { ++once; });
    EXPECT_TRUE(scheduler.isPending(single));
    scheduler.cancel(single);
    scheduler.cancel(single); // harmless twice
    scheduler.cancel(0);
    scheduler.advance(5.0);
    EXPECT_EQ(once, 0);
}

TEST(ManualScheduler, DropsCallsWhoseContextIsGone)
{
    ManualScheduler scheduler;
    int runs = 0;
    auto context = std::make_unique<QObject>();
    const Scheduler::TaskId id = scheduler.after(0.1, context.get(), [&] { ++runs; });
    scheduler.every(0.1, context.get(), [&] { ++runs; });
    // The context goes before any time has passed, so the call must stop being pending at once,
    // not only when its deadline comes.
    context.reset();
    EXPECT_FALSE(scheduler.isPending(id));
    scheduler.advance(1.0);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(Debouncer, RunsOnceAfterTheLastRequest)
{
    ManualScheduler scheduler;
    Debouncer debouncer(scheduler, 0.4);
    std::vector<int> runs;
    // Each request restarts the 0.4 wait. The last is made at 0.9 and falls due at 1.3; the loop
    // ends at 1.0, and the steps after it reach 1.29 and then 1.3.
    for (int i = 0; i < 10; ++i) {
        debouncer.schedule(nullptr, [&runs, i] { runs.push_back(i); });
        scheduler.advance(0.1);
    }
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(debouncer.isPending());
    scheduler.advance(0.29);
    EXPECT_TRUE(runs.empty());
    scheduler.advance(0.01);
    EXPECT_EQ(runs, std::vector<int>{9});
    EXPECT_FALSE(debouncer.isPending());

    debouncer.schedule(nullptr, [&runs] { runs.push_back(99); });
    debouncer.cancel();
    scheduler.advance(1.0);
    EXPECT_EQ(runs, std::vector<int>{9});
}

TEST(Debouncer, DestroyingItCancelsThePendingCall)
{
    ManualScheduler scheduler;
    int runs = 0;
    {
        Debouncer debouncer(scheduler, 0.2);
        debouncer.schedule(nullptr, [&] { ++runs; });
    }
    scheduler.advance(1.0);
    EXPECT_EQ(runs, 0);
}

TEST(Throttle, PassesAtMostOncePerInterval)
{
    ManualClock clock(5.0);
    Throttle throttle(clock, 0.09);
    EXPECT_FALSE(throttle.isTooSoon()); // never passed: the distant past
    EXPECT_TRUE(throttle.tryPass());
    clock.advance(0.05);
    EXPECT_TRUE(throttle.isTooSoon());
    EXPECT_FALSE(throttle.tryPass());
    // At 5.1 the last pass, at 5.0, is 0.1 back, more than 0.09. The refusal at 5.05 must not
    // restart the interval, or only 0.05 would have gone by.
    clock.advance(0.05);
    EXPECT_TRUE(throttle.tryPass());
    EXPECT_DOUBLE_EQ(throttle.lastPassSeconds(), 5.1);
}

// The application's scheduler runs on Qt's event loop; one short real wait
// shows the wiring (ordering, cancel, context) without timing anything.
TEST(MainScheduler, RunsOnTheEventLoopAndHonoursCancelAndContext)
{
    Scheduler& scheduler = Scheduler::main();
    std::vector<int> runs;
    auto context = std::make_unique<QObject>();
    scheduler.after(0.0, nullptr, [&] { runs.push_back(1); });
    const Scheduler::TaskId cancelled = scheduler.after(0.0, nullptr, [&] { runs.push_back(2); });
    scheduler.after(0.0, context.get(), [&] { runs.push_back(3); });
    scheduler.cancel(cancelled);
    // Destroyed before the loop starts, so the call that appends 3 must be dropped.
    context.reset();
    EXPECT_FALSE(scheduler.isPending(cancelled));

    QEventLoop loop;
    scheduler.after(0.005, nullptr, [&] { loop.quit(); });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit); // guard only
    loop.exec();
    EXPECT_EQ(runs, std::vector<int>{1});
}

// Calls asked for in one pass with equal delays run in the order they were
// asked for (the development hooks rely on it).
TEST(MainScheduler, EqualDelaysRunInTheOrderTheyWereAskedFor)
{
    Scheduler& scheduler = Scheduler::main();
    QObject context;
    std::vector<int> runs;
    // Calls with and without a context alternate, so the order must hold across both kinds.
    for (int i = 0; i < 20; ++i)
        scheduler.after(0.02, i % 2 == 0 ? &context : nullptr, [&runs, i] { runs.push_back(i); });
    QEventLoop loop;
    // Asked for last with the same delay, so it must run after the twenty; quitting too early
    // would leave numbers missing.
    scheduler.after(0.02, nullptr, [&] { loop.quit(); });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit); // guard only
    loop.exec();
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[static_cast<size_t>(i)] = i;
    EXPECT_EQ(runs, expected);
}

} // namespace
