/*
 * Provides the real clock: now() counts seconds from the first call of Clock::system(), unaffected
 * by changes to the system time, and wallNow() is in UTC.
 */
#include "system/Clock.h"

#include <QElapsedTimer>

Clock::~Clock() = default;

namespace {

class SystemClock final : public Clock {
public:
    SystemClock() { timer_.start(); }
    double now() const override { return static_cast<double>(timer_.nsecsElapsed()) / 1e9; }
    QDateTime wallNow() const override { return QDateTime::currentDateTimeUtc(); }

private:
    QElapsedTimer timer_;
};

} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}
