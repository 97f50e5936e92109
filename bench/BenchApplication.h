#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

namespace bench {

// What the benches that run the model and its views set up first: HOME, the
// XDG folders and TARNELL_HOME point into a temporary folder removed at the
// end, so that the preferences the model reads and writes are never the
// user's; Qt draws offscreen unless QT_QPA_PLATFORM says otherwise; then the
// application. Variables that change how Qt starts (QT_SCALE_FACTOR) are set
// before this is made.
class BenchApplication {
public:
    BenchApplication();

    QApplication& application() { return application_; }

private:
    // Made before the application, so that Qt starts with these folders.
    struct PrivateHome {
        PrivateHome();
        QTemporaryDir folder;
    };

    PrivateHome home_;
    // QApplication keeps the count by reference: it lives as long.
    int argc_ = 1;
    char name_[14] = "velmora-bench";
    char* argv_[2] = {name_, nullptr};
    QApplication application_;
};

// Runs the event loop until the predicate holds or the time is up, as the
// application's loop runs: it wakes for every posted event. (QTest's waits
// sleep 10 ms between turns, which added those sleeps to every exchange with
// mpv's threads.)
template <typename Predicate>
bool waitFor(Predicate predicate, int timeoutMs)
{
    if (predicate())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (predicate())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return predicate();
}

inline double millisecondsSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace bench
