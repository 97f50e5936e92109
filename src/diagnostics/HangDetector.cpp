#include "diagnostics/HangDetector.h"

void HangDetector::beat(double now)
{
    std::lock_guard lock(mutex_);
    lastBeat_ = now;
    haveBeat_ = true;
    stallReported_ = false;
}

bool HangDetector::check(double now)
{
    std::lock_guard lock(mutex_);
    // Before the first beat the timer has not run yet: nothing to judge.
    if (!haveBeat_ || stallReported_ || now - (lastBeat_ + beat_) < threshold_)
        return false;
    if (haveReport_ && now - lastReport_ <= spacing_)
        return false;
    stallReported_ = true;
    haveReport_ = true;
    lastReport_ = now;
    return true;
}
