#pragma once

#include <mutex>

// Decides when the main thread counts as hung. The main thread beats every
// `beatSeconds`; the first beat that does not come when due marks the
// latest moment it can have stopped answering, so a stall is measured from
// there: it counts once it has lasted `thresholdSeconds` or more. (Measured
// from the last beat instead, a stall that began just before the next beat
// was due would count a beat's length too early.) One stall is reported
// once, however long it lasts, and two reports are further apart than
// `spacingSeconds`. Times are seconds on one monotonic scale; beat() comes
// from the main thread, check() from the watcher thread.
class HangDetector {
public:
    explicit HangDetector(double thresholdSeconds = 2.0, double spacingSeconds = 2.0, double beatSeconds = 0.5)
        : threshold_(thresholdSeconds), spacing_(spacingSeconds), beat_(beatSeconds) {}

    // The main thread answered at `now`.
    void beat(double now);
    // True when a hang line is due at `now`: the first beat missed is the
    // threshold or more ago, this stall has not been reported yet, and the
    // last report is more than the spacing ago. A true answer records the
    // report.
    bool check(double now);

private:
    std::mutex mutex_;
    double threshold_;
    double spacing_;
    double beat_;
    double lastBeat_ = 0;
    bool haveBeat_ = false;
    bool stallReported_ = false;
    double lastReport_ = 0;
    bool haveReport_ = false;
};
