#include "system/PendingFile.h"

#include "system/FileRangeCopy.h"
#include "system/Files.h"
#include "system/SystemCalls.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

constexpr const char* kMarker = ".velmora-";
constexpr std::size_t kRandomChars = 6;
constexpr int kNameAttempts = 100;

std::string randomSuffix()
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomChars] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Never fails for six bytes once the pool is ready; a clock-made name
        // only risks a collision, which the O_EXCL retry handles.
        auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(ticks);
            ticks = ticks * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    std::string suffix;
    for (unsigned char byte : bytes)
        suffix += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return suffix;
}

// The hidden name beside `targetName`; same shape as temporaryTemplateBeside.
std::string temporaryName(const std::string& targetName)
{
    std::string templ = std::filesystem::path(temporaryTemplateBeside(targetName)).filename().string();
    templ.replace(templ.size() - kRandomChars, kRandomChars, randomSuffix());
    return templ;
}

std::string temporaryPrefix(const std::string& targetName)
{
    std::string templ = std::filesystem::path(temporaryTemplateBeside(targetName)).filename().string();
    return templ.substr(0, templ.size() - kRandomChars);
}

// linkat needs a way to name a file that has none: /proc's link to the
// descriptor works for every user, AT_EMPTY_PATH only with a capability.
int linkDescriptor(int descriptor, int folder, const std::string& name)
{
    const SystemCalls& calls = systemCalls();
    const std::string proc = "/proc/self/fd/" + std::to_string(descriptor);
    if (calls.linkat(AT_FDCWD, proc.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int procError = errno;
    if (procError == EEXIST || procError == ENOSPC || procError == EDQUOT || procError == EROFS)
        return -procError;
    if (calls.linkat(descriptor, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    return -(errno == EPERM || errno == ENOENT ? procError : errno);
}

// How a file system says it makes no hard links (FUSE mounts that offer
// unnamed files may still refuse them).
bool refusesLinks(int error)
{
    return error == -EPERM || error == -EOPNOTSUPP || error == -ENOSYS || error == -EMLINK || error == -EINVAL;
}

void syncFolder(int folder)
{
    ::fsync(folder);
}

bool canNameUnnamedFiles()
{
    static const bool procThere = ::access("/proc/self/fd", X_OK) == 0;
    return procThere;
}

} // namespace

PendingFile::PendingFile(const std::filesystem::path& target) : PendingFile(target, Options{}) {}

PendingFile::PendingFile(const std::filesystem::path& target, Options options)
{
    folder_ = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    folderDescriptor_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor_ < 0) {
        error_ = -errno;
        return;
    }
    if (options.allowUnnamed && canNameUnnamedFiles()) {
        descriptor_ = systemCalls().openat(folderDescriptor_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (descriptor_ >= 0) {
            unnamed_ = true;
            // Held from the start: once the file is linked under a hidden name
            // on its way to replacing another, a cleaner must see it as live.
            ::flock(descriptor_, LOCK_EX);
            return;
        }
        // Not supported here (EOPNOTSUPP, EISDIR on old kernels, EINVAL...):
        // the named road. A real failure (EACCES, ENOSPC) fails there too.
    }
    const int descriptor = openNamedTemporary(target.filename().string());
    if (descriptor < 0) {
        error_ = descriptor;
        return;
    }
    descriptor_ = descriptor;
}

int PendingFile::openNamedTemporary(const std::string& targetName)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = temporaryName(targetName);
        const int descriptor = systemCalls().openat(folderDescriptor_, name.c_str(),
            O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            return -errno;
        }
        // A cleaner may have taken the lock and deleted the file between its
        // creation and our lock (it looked like a stale one): then start again.
        struct stat status {};
        if (::flock(descriptor, LOCK_EX) != 0 || ::fstat(descriptor, &status) != 0 || status.st_nlink == 0) {
            ::close(descriptor);
            continue;
        }
        temporaryName_ = name;
        return descriptor;
    }
    return -EEXIST;
}

int PendingFile::moveIntoNamedTemporary(const std::string& targetName)
{
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0)
        return -errno;
    const int named = openNamedTemporary(targetName);
    if (named < 0)
        return named;
    const int copied = copyFileRange(descriptor_, 0, named, 0, status.st_size, [] { return false; });
    if (copied != 0) {
        ::unlinkat(folderDescriptor_, temporaryName_.c_str(), 0);
        temporaryName_.clear();
        ::close(named);
        return copied;
    }
    (void)::fchmod(named, status.st_mode & 07777);
    ::close(descriptor_);
    descriptor_ = named;
    unnamed_ = false;
    return 0;
}

PendingFile::~PendingFile()
{
    discard();
    if (folderDescriptor_ >= 0)
        ::close(folderDescriptor_);
}

std::filesystem::path PendingFile::temporaryPath() const
{
    return temporaryName_.empty() ? std::filesystem::path() : folder_ / temporaryName_;
}

void PendingFile::discard()
{
    if (!placed_ && !temporaryName_.empty() && folderDescriptor_ >= 0)
        ::unlinkat(folderDescriptor_, temporaryName_.c_str(), 0);
    temporaryName_.clear();
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

bool PendingFile::isInFolder(dev_t device, ino_t inode) const
{
    struct stat held {};
    return folderDescriptor_ >= 0 && ::fstat(folderDescriptor_, &held) == 0 && held.st_dev == device
        && held.st_ino == inode;
}

bool PendingFile::folderStillThere() const
{
    struct stat held {}, named {};
    return ::fstat(folderDescriptor_, &held) == 0 && ::stat(folder_.c_str(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

int PendingFile::takeFreeName(const std::string& name)
{
    if (unnamed_) {
        const int linked = linkDescriptor(descriptor_, folderDescriptor_, name);
        if (!refusesLinks(linked))
            return linked;
        // No way to name an unnamed file without a link: its bytes go into a
        // named temporary, which can be placed without one.
        if (const int moved = moveIntoNamedTemporary(name); moved != 0)
            return moved;
    }
    return renameNoReplaceAt(folderDescriptor_, temporaryName_, folderDescriptor_, name);
}

PendingFile::Outcome PendingFile::place(const std::string& name, mode_t mode, bool replaceExisting)
{
    if (descriptor_ < 0 || placed_)
        return Outcome::failed;
    if (!folderStillThere()) {
        discard();
        return Outcome::folderMoved;
    }
    (void)::fchmod(descriptor_, mode); // permissions are best effort

    struct stat existing {};
    const bool nameInUse = ::fstatat(folderDescriptor_, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (!replaceExisting || !nameInUse) {
        // A fresh name: taken atomically and never over anything that
        // appeared there meanwhile.
        const int rc = takeFreeName(name);
        if (rc == 0) {
            placed_ = true;
            temporaryName_.clear();
            return Outcome::placed;
        }
        if (rc != -EEXIST) {
            error_ = rc;
            return Outcome::failed;
        }
        if (!replaceExisting)
            return Outcome::nameTaken;
        // Appeared just now, and we are to replace it: go on below.
    }

    if (unnamed_) {
        // linkat never replaces: link to a fresh hidden name (held by our
        // lock), then rename that over the old file.
        for (int attempt = 0; attempt < kNameAttempts && temporaryName_.empty(); ++attempt) {
            const std::string hidden = temporaryName(name);
            int rc = linkDescriptor(descriptor_, folderDescriptor_, hidden);
            if (rc == 0)
                temporaryName_ = hidden;
            else if (refusesLinks(rc))
                rc = moveIntoNamedTemporary(name);
            if (rc != 0 && rc != -EEXIST) {
                error_ = rc;
                return Outcome::failed;
            }
        }
        if (temporaryName_.empty()) {
            error_ = -EEXIST;
            return Outcome::failed;
        }
    }
    const auto syncStart = std::chrono::steady_clock::now();
    if (::fsync(descriptor_) != 0) {
        error_ = -errno;
        return Outcome::failed;
    }
    syncSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - syncStart).count();
    if (::renameat(folderDescriptor_, temporaryName_.c_str(), folderDescriptor_, name.c_str()) != 0) {
        error_ = -errno;
        return Outcome::failed;
    }
    placed_ = true;
    temporaryName_.clear();
    syncFolder(folderDescriptor_);
    return Outcome::placed;
}

bool isTemporaryName(const std::string& name)
{
    const std::size_t marker = std::strlen(kMarker);
    if (name.size() < 1 + marker + kRandomChars || name.front() != '.')
        return false;
    if (name.compare(name.size() - kRandomChars - marker, marker, kMarker) != 0)
        return false;
    for (std::size_t i = name.size() - kRandomChars; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

int removeStaleTemporaries(const std::filesystem::path& folder, const std::string& targetName)
{
    const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0)
        return 0;
    const int listDescriptor = ::dup(folderDescriptor);
    DIR* listing = listDescriptor >= 0 ? ::fdopendir(listDescriptor) : nullptr;
    if (listing == nullptr) {
        if (listDescriptor >= 0)
            ::close(listDescriptor);
        ::close(folderDescriptor);
        return 0;
    }
    const std::string prefix = targetName.empty() ? std::string() : temporaryPrefix(targetName);
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (!isTemporaryName(name) || (!prefix.empty() && name.compare(0, prefix.size(), prefix) != 0))
            continue;
        const int descriptor = ::openat(folderDescriptor, name.c_str(),
            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        struct stat opened {}, named {};
        // Held by a live writer: the lock fails at once and the file stays.
        if (::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()
            && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(folderDescriptor, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino
            && ::unlinkat(folderDescriptor, name.c_str(), 0) == 0)
            ++removed;
        ::close(descriptor);
    }
    ::closedir(listing);
    ::close(folderDescriptor);
    return removed;
}

} // namespace files
