/*
 * Runs delayed and repeating calls in two ways: on Qt timers for the application, or from a list
 * of entries that advance() works through by deadline. Both hand out ids counting up from 1, which
 * leaves 0 free for Debouncer to mean no call. Throttle needs only a clock and schedules nothing.
 */
#include "system/Scheduler.h"

#include <QHash>
#include <QTimer>
#include <algorithm>
#include <limits>

Scheduler::~Scheduler() = default;

namespace {

// Repeating calls need a positive period, or advancing time would never end.
constexpr double kShortestInterval = 0.001;

class QtScheduler final : public Scheduler {
public:
    const Clock& clock() const override { return Clock::system(); }

    TaskId after(double delaySeconds, const QObject* context, std::function<void()> task) override
    {
        return start(delaySeconds, false, context, std::move(task));
    }

    TaskId every(double intervalSeconds, const QObject* context, std::function<void()> task) override
    {
        return start(std::max(intervalSeconds, kShortestInterval), true, context, std::move(task));
    }

    void cancel(TaskId id) override
    {
        // A repeating call may cancel itself from inside its own timeout.
        if (QTimer* timer = timers_.take(id)) {
            timer->stop();
            timer->deleteLater();
        }
    }

    bool isPending(TaskId id) const override { return timers_.contains(id); }

private:
    TaskId start(double seconds, bool repeating, const QObject* context, std::function<void()> task)
    {
        const TaskId id = nextId_++;
        // A timer owned by its context dies with it, which drops the call.
        auto* timer = new QTimer(context ? const_cast<QObject*>(context) : &host_);
        timer->setSingleShot(!repeating);
        timer->setTimerType(Qt::PreciseTimer);
        // Rounds to the nearest millisecond: 0.0015 s gives 1.5 + 0.5, cut to 2. The upper clamp
        // keeps the value within int, and a negative delay becomes 0.
        timer->setInterval(static_cast<int>(std::clamp(seconds * 1000.0, 0.0, 2.0e9) + 0.5));
        timers_.insert(id, timer);
        // When a context takes its timer down with it, the id leaves the table too, so cancel()
        // cannot reach a deleted timer. After cancel() or a finished one-shot the id is already
        // gone and nothing happens here.
        QObject::connect(timer, &QObject::destroyed, &host_, [this, id, timer] {
            if (timers_.value(id) == timer)
                timers_.remove(id);
        });
        QObject::connect(timer, &QTimer::timeout, &host_, [this, id, timer, repeating, task = std::move(task)] {
            // A one-shot id is forgotten before its task runs, so the task sees it as no longer
            // pending. The timer is still emitting here, hence deleteLater().
            if (!repeating) {
                timers_.remove(id);
                timer->deleteLater();
            }
            task();
        });
        timer->start();
        return id;
    }

    QObject host_;
    QHash<TaskId, QTimer*> timers_;
    TaskId nextId_ = 1;
};

} // namespace

Scheduler& Scheduler::main()
{
    // Never destroyed: timers must not outlive the application object's
    // teardown in an order Qt does not expect.
    static QtScheduler* scheduler = new QtScheduler;
    return *scheduler;
}

ManualScheduler::ManualScheduler(double startSeconds)
    : clock_(startSeconds)
{
}

Scheduler::TaskId ManualScheduler::after(double delaySeconds, const QObject* context, std::function<void()> task)
{
    return add(std::max(delaySeconds, 0.0), 0.0, context, std::move(task));
}

Scheduler::TaskId ManualScheduler::every(double intervalSeconds, const QObject* context, std::function<void()> task)
{
    const double interval = std::max(intervalSeconds, kShortestInterval);
    return add(interval, interval, context, std::move(task));
}

Scheduler::TaskId ManualScheduler::add(double delaySeconds, double interval, const QObject* context,
                                       std::function<void()> task)
{
    const TaskId id = nextId_++;
    entries_.push_back(Entry{id, clock_.now() + delaySeconds, nextOrder_++, interval, context != nullptr,
                             QPointer<const QObject>(context), std::move(task)});
    return id;
}

void ManualScheduler::cancel(TaskId id)
{
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

// An entry whose context died can stay in the list until advance() reaches it, so it is left out
// here and in pendingCount().
bool ManualScheduler::isPending(TaskId id) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [id](const Entry& e) { return e.id == id && (!e.hasContext || e.context); });
}

size_t ManualScheduler::pendingCount() const
{
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                             [](const Entry& e) { return !e.hasContext || e.context; }));
}

// Picks the earliest due entry afresh on each turn, since a task may add or cancel entries. With a
// call every 1 s from time 0, advance(2.5) runs it at 1 and 2, moves its deadline to 3 and leaves
// the clock at 2.5.
void ManualScheduler::advance(double seconds)
{
    const double target = clock_.now() + std::max(seconds, 0.0);
    for (;;) {
        auto next = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->deadline > target)
                continue;
            if (next == entries_.end() || it->deadline < next->deadline
                || (it->deadline == next->deadline && it->order < next->order))
                next = it;
        }
        if (next == entries_.end())
            break;
        if (next->deadline > clock_.now())
            clock_.set(next->deadline);
        if (next->hasContext && !next->context) {
            entries_.erase(next);
            continue;
        }
        // Copied out, and the entry updated or erased first, because the task may change the list
        // and leave the iterator invalid. A repeating call that cancels itself thus removes its
        // next round.
        std::function<void()> task = next->task;
        if (next->interval > 0) {
            next->deadline += next->interval;
            // A fresh order puts the repeat behind calls already waiting for the same deadline.
            next->order = nextOrder_++;
        } else {
            entries_.erase(next);
        }
        task();
    }
    if (target > clock_.now())
        clock_.set(target);
}

Debouncer::Debouncer(Scheduler& scheduler, double delaySeconds)
    : scheduler_(scheduler)
    , delaySeconds_(delaySeconds)
{
}

Debouncer::~Debouncer()
{
    cancel();
}

void Debouncer::schedule(const QObject* context, std::function<void()> task)
{
    cancel();
    pending_ = scheduler_.after(delaySeconds_, context, std::move(task));
}

void Debouncer::cancel()
{
    if (pending_ != 0) {
        scheduler_.cancel(pending_);
        pending_ = 0;
    }
}

bool Debouncer::isPending() const
{
    return pending_ != 0 && scheduler_.isPending(pending_);
}

// Starting at minus infinity makes the elapsed time infinite, so the first try passes.
Throttle::Throttle(const Clock& clock, double intervalSeconds)
    : clock_(clock)
    , interval_(intervalSeconds)
    , last_(-std::numeric_limits<double>::infinity())
{
}

bool Throttle::isTooSoon() const
{
    // With an interval of 2 and a mark at 10, 11.9 is too soon and 12 passes.
    return clock_.now() - last_ < interval_;
}

void Throttle::mark()
{
    last_ = clock_.now();
}

bool Throttle::tryPass()
{
    if (isTooSoon())
        return false;
    mark();
    return true;
}
