#pragma once

#include "system/Clock.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <vector>

// Delayed and repeating calls on the main thread, behind a clock that tests
// drive by hand. Every timer, debounce and throttle of the program goes
// through here, so no test ever sleeps.
//
// A call may name a context object: when that object is destroyed before the
// call is due, the call is dropped. Callbacks that refer to the model name it
// as their context, which is how they "hold it weakly".
//
// Main thread only: work coming back from a worker thread hops to the main
// thread first (a queued invocation) and schedules from there.
class Scheduler {
public:
    using TaskId = uint64_t;

    virtual ~Scheduler();

    virtual const Clock& clock() const = 0;
    // Runs task once, delaySeconds from now (0: on the next turn of the loop).
    virtual TaskId after(double delaySeconds, const QObject* context, std::function<void()> task) = 0;
    // Runs task every intervalSeconds until cancelled or the context is gone.
    virtual TaskId every(double intervalSeconds, const QObject* context, std::function<void()> task) = 0;
    // Harmless for an id that already ran, was cancelled or is 0.
    virtual void cancel(TaskId id) = 0;
    virtual bool isPending(TaskId id) const = 0;

    // The application's scheduler: Qt timers on the main thread, timed by
    // Clock::system(). Created on first use, lives for the process.
    static Scheduler& main();
};

// A scheduler whose time moves only when a test advances it. Due calls run in
// deadline order (first scheduled first on ties), with the clock standing at
// each call's deadline while it runs; calls scheduled by a running call run in
// the same advance when they fall due within it.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(double startSeconds = 0.0);

    const Clock& clock() const override { return clock_; }
    ManualClock& manualClock() { return clock_; }

    TaskId after(double delaySeconds, const QObject* context, std::function<void()> task) override;
    TaskId every(double intervalSeconds, const QObject* context, std::function<void()> task) override;
    void cancel(TaskId id) override;
    bool isPending(TaskId id) const override;

    void advance(double seconds);
    // Runs what is due now without moving the clock.
    void runDue() { advance(0.0); }
    size_t pendingCount() const;

private:
    struct Entry {
        TaskId id;
        double deadline;
        uint64_t order;
        double interval; // 0 for a one-shot call
        bool hasContext;
        QPointer<const QObject> context;
        std::function<void()> task;
    };
    TaskId add(double delaySeconds, double interval, const QObject* context, std::function<void()> task);

    ManualClock clock_;
    std::vector<Entry> entries_;
    TaskId nextId_ = 1;
    uint64_t nextOrder_ = 0;
};

// A cancellable pending call: each new request cancels the one waiting, so
// the call runs once, delaySeconds after the last request.
class Debouncer {
public:
    Debouncer(Scheduler& scheduler, double delaySeconds);
    ~Debouncer();
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    void schedule(const QObject* context, std::function<void()> task);
    void cancel();
    bool isPending() const;
    double delaySeconds() const { return delaySeconds_; }

private:
    Scheduler& scheduler_;
    double delaySeconds_;
    Scheduler::TaskId pending_ = 0;
};

// At most one pass per interval: remembers when something last passed.
class Throttle {
public:
    Throttle(const Clock& clock, double intervalSeconds);

    // Less than the interval has gone by since the last mark.
    bool isTooSoon() const;
    void mark();
    // Marks and answers true unless it is too soon.
    bool tryPass();
    // Before the first mark: the distant past.
    double lastPassSeconds() const { return last_; }

private:
    const Clock& clock_;
    double interval_;
    double last_;
};
