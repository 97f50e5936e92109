#pragma once

#include "system/Scheduler.h"

#include <QObject>
#include <functional>
#include <limits>
#include <optional>

// Paces seeks that come from a drag: admits a step only when at least the
// interval has passed on the clock since the last admitted one.
class ScrubGate {
public:
    static constexpr double defaultInterval = 1.0 / 30.0;

    explicit ScrubGate(const Clock& clock = Clock::system()) : clock_(&clock) {}

    struct Answer {
        bool admitted = false;
        double now = 0;
    };
    Answer admit(double interval = defaultInterval);
    // Clock time of the last admitted step; the distant past at first, so
    // the first step always passes.
    double last() const { return last_; }

private:
    const Clock* clock_;
    double last_ = -std::numeric_limits<double>::infinity();
};

// One timeline's scrub: a gate that lives as long as the timeline (a gate
// made anew with every layout would admit the first step after each one),
// and the last step the gate refused, which is not lost: it is scrubbed once
// the interval has passed, or at once when the drag is released.
class ScrubPacer {
public:
    ScrubPacer(Scheduler& scheduler, std::function<void(double)> scrub,
               double interval = ScrubGate::defaultInterval);
    ~ScrubPacer();
    ScrubPacer(const ScrubPacer&) = delete;
    ScrubPacer& operator=(const ScrubPacer&) = delete;

    // A step to t: scrubbed now when the gate admits it, else held.
    void request(double t);
    // The held step, scrubbed now (release of the drag).
    void flush();
    const std::optional<double>& held() const { return held_; }
    const ScrubGate& gate() const { return gate_; }

private:
    void trailing();

    Scheduler& scheduler_;
    std::function<void(double)> scrub_;
    double interval_;
    ScrubGate gate_;
    std::optional<double> held_;
    Scheduler::TaskId trailingWork_ = 0;
    // Context of the trailing call: it is dropped with the pacer.
    QObject context_;
};
