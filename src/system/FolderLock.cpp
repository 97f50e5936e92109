#include "system/FolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace files {

namespace {

enum class Try { locked, busy, unsupported, failed };

Try tryExclusive(int fd)
{
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return Try::locked;
    if (errno == EWOULDBLOCK)
        return Try::busy;
    // NFS emulates flock with record locks, which want a descriptor open
    // for writing: a directory's cannot be.
    if (errno == EBADF || errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP)
        return Try::unsupported;
    return Try::failed;
}

void unlock(int fd)
{
    if (fd >= 0)
        ::flock(fd, LOCK_UN);
}

} // namespace

FolderLock::FolderLock(const std::filesystem::path& folder, const std::string& fileName, Reach reach)
{
    // The folder may be a link to another disk; what it leads to is what
    // gets locked. A folder its owner may enter and write but not list is
    // odd but usable: the file alone holds it then.
    if (reach == Reach::folderToo) {
        folderFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd_ < 0 && errno != EACCES) {
            error_ = folder.string() + ": " + std::strerror(errno);
            return;
        }
    }
    const std::filesystem::path path = folder / fileName;
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    fileFd_ = folderFd_ >= 0 ? ::openat(folderFd_, fileName.c_str(), flags, 0600) : ::open(path.c_str(), flags, 0600);
    if (fileFd_ < 0) {
        error_ = path.string() + ": " + std::strerror(errno);
        return;
    }
    struct stat status {};
    if (::fstat(fileFd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        // A FIFO or device in its place: no lock of ours can live there.
        error_ = path.string() + ": not a regular file";
        ::close(fileFd_);
        fileFd_ = -1;
        return;
    }
    tryLock();
}

FolderLock::~FolderLock()
{
    // Closing lets go of both locks.
    if (fileFd_ >= 0)
        ::close(fileFd_);
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

void FolderLock::tryLock()
{
    const Try folder = folderFd_ >= 0 ? tryExclusive(folderFd_) : Try::unsupported;
    if (folder == Try::busy) {
        state_ = State::heldElsewhere;
        return;
    }
    if (folder == Try::failed) {
        state_ = State::failed;
        error_ = std::string("cannot lock: ") + std::strerror(errno);
        return;
    }
    const Try file = tryExclusive(fileFd_);
    if (file == Try::locked) {
        state_ = State::held;
        error_.clear();
        return;
    }
    const int reason = errno;
    // Half a lock is none: the next try takes both or neither.
    unlock(folderFd_);
    if (file == Try::busy) {
        state_ = State::heldElsewhere;
        return;
    }
    // The file system cannot lock at all.
    state_ = State::failed;
    error_ = std::string("cannot lock: ") + std::strerror(reason);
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
