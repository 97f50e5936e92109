#pragma once

#include <chrono>
#include <filesystem>
#include <string>

// An exclusive lock on a folder, held for as long as this object (or, at the
// latest, the process) lives: flock() on a small file inside the folder. The
// kernel lets go when the process ends however it ends, so a crash never
// leaves the folder locked. The file is opened close-on-exec: a program this
// process starts (the relaunch after a language switch) never inherits it.
namespace files {

class FolderLock {
public:
    enum class State {
        held,          // this object holds the lock
        heldElsewhere, // another open file (another process) holds it
        failed,        // the lock file cannot be opened or locked: see error()
    };

    // Opens (creating, mode 0600) `fileName` inside `folder`, which must
    // exist, and tries the lock once without waiting. A link in place of the
    // file is refused.
    FolderLock(const std::filesystem::path& folder, const std::string& fileName);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return state_; }
    bool held() const { return state_ == State::held; }
    // Why the lock failed, in English; empty otherwise.
    const std::string& error() const { return error_; }

    // Tries once more without waiting (heldElsewhere only); true when held.
    bool tryAgain();
    // Tries again every `spacing` until the lock is held or `bound` has
    // passed; true when held. A lock held only for moments (a file's read and
    // rewrite) is best waited for with a short spacing.
    bool waitUntilHeld(std::chrono::milliseconds bound,
                       std::chrono::milliseconds spacing = std::chrono::milliseconds(20));

private:
    void tryLock();

    int fd_ = -1;
    State state_ = State::failed;
    std::string error_;
};

} // namespace files
