#pragma once

#include <chrono>
#include <filesystem>
#include <string>

// An exclusive lock on a small file inside a folder, held for as long as this
// object (or, at the latest, the process) lives. With `Reach::folderToo` it
// also locks the folder's own directory, which no cleaner can delete or
// replace while the folder is in use: that is the instance's hold on its data
// folder, and the file is then what earlier versions of the program take (so
// they and this one never run on one folder together). Where the file system
// cannot lock a directory (NFS), the file alone holds it. Other locks that
// live in the same folder (the feedback queue's) lock their file only, so
// they never wait on the instance's hold. The kernel lets go when the process ends however it ends, so a crash
// never leaves the folder locked. Both are opened close-on-exec: a program
// this process starts (the relaunch after a language switch) never inherits
// them.
namespace files {

class FolderLock {
public:
    enum class State {
        held,          // this object holds the lock
        heldElsewhere, // another open (another process) holds it
        failed,        // the folder or the lock file cannot be opened or locked: see error()
    };

    enum class Reach {
        fileOnly,  // the file inside the folder
        folderToo, // the file and the folder's own directory
    };

    // Opens `folder`, which must exist, and `fileName` inside it (created
    // with mode 0600), and tries the lock once without waiting. A link in
    // place of the file is refused.
    FolderLock(const std::filesystem::path& folder, const std::string& fileName, Reach reach = Reach::fileOnly);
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

    int folderFd_ = -1;
    int fileFd_ = -1;
    State state_ = State::failed;
    std::string error_;
};

} // namespace files
