#pragma once

#include "diagnostics/HangDetector.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class Clock;
class QTimer;

// The main-thread stall watchdog and its log: "stall.log" in the per-user
// data folder "Velmora" ($XDG_DATA_HOME/Velmora). TARNELL_HOME does not move
// it: it belongs to this user and this machine, not to a project data folder.
//
// A 0.5 s timer on the main thread is the heartbeat; a thread of its own
// looks at it every 0.5 s and writes one line per stall of 2 s or more,
// counted from the first heartbeat it held up.
// The memory line comes with the first tick and then every 30 s.
class StallWatch {
public:
    struct Timing {
        double tickSeconds = 0.5;
        double hangSeconds = 2.0;
        double memorySeconds = 30.0;
    };

    // The process's watchdog, logging to logPath() on the real clock.
    static StallWatch& shared();
    StallWatch(QString path, const Clock& clock, Timing timing);
    StallWatch(QString path, const Clock& clock);
    ~StallWatch();
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // Main thread, needs a running Qt application. The first call writes the
    // session header and starts the heartbeat and the watcher thread; later
    // calls do nothing.
    void start();
    bool started() const { return started_; }
    // One heartbeat, as the timer runs it: beats, and writes the memory line
    // when it is due.
    void tick();
    // One look of the watcher thread at the heartbeat; writes the hang line
    // when it is due. Answers whether it wrote one.
    bool checkForHang();
    const QString& path() const { return path_; }
    // Where the lines' memory figure comes from (residentMemoryMB unless a
    // test says otherwise, before start); -1 stands for unknown.
    void setMemoryReader(int64_t (*reader)()) { memory_ = reader; }

    // Appends "HH:mm:ss <text>\n" (local time, UTF-8) at once, on the calling
    // thread, with the text's control characters escaped. Write errors are
    // ignored: a breadcrumb must never disturb the operation that leaves it.
    static void log(const QString& text);
    // The process's resident memory in MiB, or -1 when it cannot be read.
    static int64_t residentMemoryMB();
    // Past this size a log moves to its ".1" name and a new one begins.
    static constexpr int64_t maxLogBytes = 1 << 20;
    // Where the process's watchdog and log() write.
    static QString logPath();

private:
    void append(const QString& line) const;
    QString timeOfDay() const;
    void watch();
    void stopWatching();

    QString path_;
    const Clock& clock_;
    Timing timing_;
    int64_t (*memory_)() = &StallWatch::residentMemoryMB;
    HangDetector detector_;
    bool started_ = false;
    bool memoryLogged_ = false;
    double lastMemoryLog_ = 0;
    QPointer<QTimer> timer_;
    std::thread watcher_;
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
};
