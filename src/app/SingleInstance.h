#pragma once

#include "system/FolderLock.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// One running instance per data folder, as on the desktops this program
// comes from: a second launch on the same folder brings the running window
// to the front and ends, so two instances never autosave over each other's
// project (or share the feedback queue).
//
// The instance that holds the folder's lock (files::FolderLock on
// ".instance.lock" inside it, for the life of the process) listens on a
// local socket whose name comes from the folder's path, private to the user.
// A later launch asks it over that socket to come forward; one that finds
// the holder leaving (the relaunch after a language switch, a quit under
// way) or not answering yet waits, within a bound, for the lock instead.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        primary,    // this process holds the folder: run
        handedOver, // the running instance came forward: end quietly
        busy,       // the folder stayed held and its holder never answered
        unusable,   // the folder cannot be locked at all (see error()): run,
                    // but write nothing into it that another could lose
    };

    struct Options {
        // How long a launch waits for a holder that is leaving or silent.
        std::chrono::milliseconds bound{5000};
        // Asked by the holder for each request: true while this process is
        // about to end and a new instance should wait for it instead.
        std::function<bool()> leaving;
    };

    explicit SingleInstance(std::filesystem::path dataFolder);
    SingleInstance(std::filesystem::path dataFolder, Options options);
    ~SingleInstance() override;

    // Takes the folder or hands over to its holder; blocks for at most the
    // bound. Call once, before the event loop runs.
    Outcome start();
    // Why the folder is unusable, in English.
    QString error() const { return error_; }

    // The socket's path for a data folder: in $XDG_RUNTIME_DIR when that is
    // a private folder of this user, else in the temporary folder, named
    // after the user and a digest of the folder's absolute path.
    static QString serverNameFor(const std::filesystem::path& dataFolder);

signals:
    // A later launch asked this instance to come forward.
    void raiseRequested();

private:
    void listen();
    void answer(QLocalSocket* socket);
    // Asks the holder to come forward: true when it did.
    bool askHolder(std::chrono::steady_clock::time_point deadline);

    std::filesystem::path folder_;
    Options options_;
    QString serverName_;
    std::unique_ptr<files::FolderLock> lock_;
    QLocalServer* server_ = nullptr;
    bool quitting_ = false;
    QString error_;
};
