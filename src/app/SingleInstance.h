#pragma once

#include "system/FolderLock.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// One running instance per data folder, as on the desktops this program
// comes from: a second launch on the same folder brings the running window
// to the front and ends, so two instances never autosave over each other's
// project (or share the feedback queue).
//
// The instance that holds the folder's lock (files::FolderLock, on the
// folder itself and on ".instance.lock" inside it, for the life of the
// process) listens where a later launch finds it from the data folder alone,
// whatever its environment says: a name in the abstract socket namespace
// made from the user and the folder's resolved path, and a socket
// ".instance.sock" inside the folder. Both ends check that the other runs as
// the same user. The holder answers on a thread of its own, so a window busy
// with a long restore still answers at once (and comes forward when it is
// free). A later launch asks it to come forward; one that finds the holder
// leaving (the relaunch after a language switch, a quit under way) or not
// answering waits, within a bound, for the lock instead.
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
        // The holder is alive all that time (it holds the lock): a quit that
        // saves a very large project may take a while.
        std::chrono::milliseconds bound{30000};
        // Asked by the holder for each request, on its answering thread:
        // true while this process is about to end and a new instance should
        // wait for it instead.
        std::function<bool()> leaving;
        // Whether the lock takes the folder's own directory too. A
        // development session's private temporary folder is already held
        // that way by the session itself (so no other start clears it away),
        // and a second hold from this process would wait on that one.
        bool lockFolderItself = true;
    };

    explicit SingleInstance(std::filesystem::path dataFolder);
    SingleInstance(std::filesystem::path dataFolder, Options options);
    ~SingleInstance() override;

    // Takes the folder or hands over to its holder; blocks for at most the
    // bound. Call once, before the event loop runs.
    Outcome start();
    // Why the folder is unusable, in the interface language where it is our
    // own wording (the system's reasons are the system's texts).
    QString error() const;

    // The path of the socket inside the data folder.
    static QString serverNameFor(const std::filesystem::path& dataFolder);

signals:
    // A later launch asked this instance to come forward (delivered on the
    // thread this object lives in).
    void raiseRequested();

private:
    enum class Answer { none, raised, wait };
    enum class NameClaim { bound, heldByOurs, heldByStranger };

    // Binds the abstract name, or says who has it.
    NameClaim claimName();
    void listenInFolder();
    void startServing();
    void stopServing();
    void serve();
    void answer(int connection);
    // Asks whoever listens for this folder to come forward.
    Answer askHolder(std::chrono::steady_clock::time_point deadline, bool inFolderToo);

    std::filesystem::path folder_;
    Options options_;
    std::string abstractName_;
    std::filesystem::path folderAddressPath_; // the folder resolved, as both launches name it
    std::unique_ptr<files::FolderLock> lock_;
    int folderFd_ = -1;        // the folder itself (O_PATH), to reach the socket inside
    int abstractListener_ = -1;
    int folderListener_ = -1;
    std::uint64_t folderSocketInode_ = 0; // of the socket we put in the folder
    int wake_ = -1;            // tells the answering thread to end
    std::thread server_;
    std::atomic<bool> quitting_{false};
    QString error_;
    QString unusableFolder_;   // set when a file or a broken link is in the folder's place
};
