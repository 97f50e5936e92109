#pragma once

#include <QDateTime>
#include <utility>

// The one source of time for timers, debounces and guards, so that tests can
// drive time by hand instead of sleeping.
class Clock {
public:
    virtual ~Clock();
    // Seconds on a monotonic scale with an arbitrary origin.
    virtual double now() const = 0;
    // Wall-clock time, for anything shown to the user or stored as a date.
    virtual QDateTime wallNow() const = 0;

    // The real clock, shared by the whole process.
    static Clock& system();
};

// A clock that moves only when told to.
class ManualClock : public Clock {
public:
    explicit ManualClock(double startSeconds = 0.0,
                         QDateTime wallStart = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC))
        : seconds_(startSeconds), wallStart_(std::move(wallStart)), startSeconds_(startSeconds) {}

    double now() const override { return seconds_; }
    QDateTime wallNow() const override
    {
        return wallStart_.addMSecs(static_cast<qint64>((seconds_ - startSeconds_) * 1000.0));
    }

    void advance(double deltaSeconds) { seconds_ += deltaSeconds; }
    void set(double seconds) { seconds_ = seconds; }

private:
    double seconds_;
    QDateTime wallStart_;
    double startSeconds_;
};
