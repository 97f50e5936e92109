#pragma once

#include <mutex>

// Decides when the main thread counts as hung: its heartbeat is older than
// the threshold. One stall is reported once, however long it lasts, and two
// reports are further apart than `spacingSeconds`. Times are seconds on one
// monotonic scale; beat() comes from the main thread, check() from the
// watcher thread.
class HangDetector {
public:
    explicit HangDetector(double thresholdSeconds = 2.0, double spacingSeconds = 2.0)
        : threshold_(thresholdSeconds), spacing_(spacingSeconds) {}

    // The main thread answered at `now`.
    void beat(double now);
    // True when a hang line is due at `now`: the last beat is more than the
    // threshold old, this stall has not been reported yet, and the last
    // report is more than the spacing ago. A true answer records the report.
    bool check(double now);

private:
    std::mutex mutex_;
    double threshold_;
    double spacing_;
    double lastBeat_ = 0;
    bool haveBeat_ = false;
    bool stallReported_ = false;
    double lastReport_ = 0;
    bool haveReport_ = false;
};
