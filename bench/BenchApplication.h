#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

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

inline double millisecondsSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace bench
