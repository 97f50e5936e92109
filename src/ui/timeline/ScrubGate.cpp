#include "ui/timeline/ScrubGate.h"

#include <algorithm>

ScrubGate::Answer ScrubGate::admit(double interval)
{
    const double now = clock_->now();
    if (interval > now - last_)
        return {false, now};
    last_ = now;
    return {true, now};
}

ScrubPacer::ScrubPacer(Scheduler& scheduler, std::function<void(double)> scrub, double interval)
    : scheduler_(scheduler), scrub_(std::move(scrub)), interval_(interval), gate_(scheduler.clock())
{
}

ScrubPacer::~ScrubPacer()
{
    scheduler_.cancel(trailingWork_);
}

void ScrubPacer::request(double t)
{
    if (gate_.admit(interval_).admitted) {
        held_.reset();
        scheduler_.cancel(trailingWork_);
        trailingWork_ = 0;
        scrub_(t);
        return;
    }
    held_ = t;
    if (trailingWork_ != 0 && scheduler_.isPending(trailingWork_))
        return;
    const double wait = std::max(0.0, gate_.last() + interval_ - scheduler_.clock().now());
    trailingWork_ = scheduler_.after(wait, &context_, [this] { trailing(); });
}

void ScrubPacer::trailing()
{
    trailingWork_ = 0;
    if (!held_)
        return;
    const double t = *held_;
    held_.reset();
    // Due when the interval has passed; asking the gate again could refuse
    // by a rounding error and put the call back at the same moment forever.
    gate_.admit(0);
    scrub_(t);
}

void ScrubPacer::flush()
{
    scheduler_.cancel(trailingWork_);
    trailingWork_ = 0;
    if (!held_)
        return;
    const double t = *held_;
    held_.reset();
    // The last position of a drag always lands; it also restarts the gate.
    gate_.admit(0);
    scrub_(t);
}
