#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>

class Clock;
class QProcessEnvironment;
class QTimer;

// Measures, in development runs (QUENBY_DEV=1), how smoothly the main thread
// runs and what the timeline's drawing costs: a 16 ms timer's gaps and the
// figures the timeline reports, summed up at most once a second into `text`
// and one line of the performance log. Off, it never starts and every feeder
// returns at once. Main thread only.
class PerfProbe : public QObject {
    Q_OBJECT
public:
    struct Switches {
        bool enabled = false;    // QUENBY_DEV is exactly "1"
        bool hudVisible = false; // QUENBY_PERF or QUENBY_DEV is exactly "1"
    };
    static Switches switchesFrom(const QProcessEnvironment& env);
    // The process's switches, read once.
    static bool enabled();
    static bool hudVisible();

    // The process's probe: the switches above, the real clock, perfLogPath().
    static PerfProbe& shared();
    PerfProbe(bool enabled, const Clock& clock, QString logPath, QObject* parent = nullptr);
    ~PerfProbe() override;

    // Starts the 16 ms timer; nothing when off or already started.
    void start();
    bool started() const { return !timer_.isNull(); }
    // One firing of the timer.
    void tick();

    // The timeline's reports; nothing when off.
    void beginBody();
    void endBody();
    void noteRebuild();
    void noteDraw(double milliseconds);

    // The last summary line; empty before the first.
    const QString& text() const { return text_; }
    const QString& logPath() const { return logPath_; }
    // "velmora-perf.log" in the per-user data folder.
    static QString perfLogPath();

    static constexpr int timerMilliseconds = 16;
    // Longer gaps mean a busy main thread, not a rate, and are left out.
    static constexpr double longGapMilliseconds = 500;
    static constexpr double maxFps = 60;

signals:
    void textChanged(const QString& text);

private:
    void summarise(double now);

    bool enabled_;
    const Clock& clock_;
    QString logPath_;
    QString text_;
    QPointer<QTimer> timer_;
    double lastFire_;
    double maxGap_ = 0;
    double gapSum_ = 0;
    int64_t gapCount_ = 0;
    int64_t renders_ = 0;
    double lastLog_;
    double bodyStart_ = -1;
    double maxBody_ = 0;
    double maxDraw_ = 0;
    int64_t rebuilds_ = 0;
};
