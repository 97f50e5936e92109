#include "system/FolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace files {

FolderLock::FolderLock(const std::filesystem::path& folder, const std::string& fileName)
{
    const std::filesystem::path path = folder / fileName;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd_ < 0) {
        error_ = path.string() + ": " + std::strerror(errno);
        return;
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        // A FIFO or device in its place: no lock of ours can live there.
        error_ = path.string() + ": not a regular file";
        ::close(fd_);
        fd_ = -1;
        return;
    }
    tryLock();
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        ::close(fd_); // lets go of the lock
}

void FolderLock::tryLock()
{
    int result = 0;
    do {
        result = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        state_ = State::held;
        error_.clear();
        return;
    }
    if (errno == EWOULDBLOCK) {
        state_ = State::heldElsewhere;
        return;
    }
    // ENOLCK and the like: the file system cannot lock at all.
    state_ = State::failed;
    error_ = std::string("cannot lock: ") + std::strerror(errno);
}

bool FolderLock::tryAgain()
{
    if (state_ == State::heldElsewhere)
        tryLock();
    return held();
}

bool FolderLock::waitUntilHeld(std::chrono::milliseconds bound, std::chrono::milliseconds spacing)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!tryAgain()) {
        if (state_ != State::heldElsewhere || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(spacing);
    }
    return true;
}

} // namespace files
