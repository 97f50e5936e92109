#include "system/Files.h"

#include "system/SystemCalls.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

bool sameFile(const std::filesystem::path& first, const std::filesystem::path& second)
{
    struct stat a {}, b {};
    if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

LinkEnd followLinks(const std::filesystem::path& path)
{
    // As many links as the kernel follows in one path before it gives up.
    constexpr int kMostLinks = 40;
    LinkEnd end{path, 0};
    for (int followed = 0; followed <= kMostLinks; ++followed) {
        struct stat status {};
        if (::lstat(end.path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return end;
        std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(end.path.c_str(), target.data(), target.size());
        if (length < 0) {
            end.error = -errno;
            return end;
        }
        if (static_cast<std::size_t>(length) == target.size())
            continue; // replaced by a longer link meanwhile: read it again
        target.resize(static_cast<std::size_t>(length));
        // A relative target is relative to the link's own folder. It is not
        // tidied: ".." after a linked folder means what the kernel says.
        const std::filesystem::path next(target);
        end.path = next.is_absolute() || !end.path.has_parent_path() ? next : end.path.parent_path() / next;
    }
    end.error = -ELOOP;
    return end;
}

std::string utf8Prefix(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

std::string temporaryTemplateBeside(const std::filesystem::path& target)
{
    // Hidden and clearly ours, so a file manager showing the folder mid-write
    // does not offer it as a finished file. It starts with the target's name,
    // so a stray one can be told apart, but at most 64 bytes of it (cut on a
    // character boundary): a target name of 255 bytes must still get one.
    constexpr std::size_t kStemBytes = 64;
    const std::string stem = utf8Prefix(target.filename().string(), kStemBytes);
    return (target.parent_path() / ("." + stem + ".velmora-XXXXXX")).string();
}

TemporaryFile createTemporaryBeside(const std::filesystem::path& target)
{
    std::string name = temporaryTemplateBeside(target);
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    TemporaryFile result;
    if (descriptor < 0) {
        result.error = -errno;
        return result;
    }
    ::close(descriptor);
    result.path = name;
    return result;
}

namespace {

bool stillOurs(int folder, const std::string& name, const struct stat& ours)
{
    struct stat named {};
    return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == ours.st_dev
        && named.st_ino == ours.st_ino && S_ISREG(named.st_mode) && named.st_size == 0;
}

// The name is taken by an exclusive create, which fails on anything already
// there, and `from` is renamed over that empty file once it is seen to be
// still ours: the same inode, still empty (a program that opened the name
// meanwhile and wrote into it keeps its bytes). A program renaming its own
// file over ours in the instant between that look and our rename would lose
// it; without the kernel's help no call closes that gap. A process killed in
// that instant leaves an empty file at the name.
int renameOverReservation(int fromFolder, const std::string& from, int toFolder, const std::string& to)
{
    const int reservation = systemCalls().openat(toFolder, to.c_str(),
        O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (reservation < 0)
        return -errno;
    struct stat ours {};
    int result = 0;
    if (::fstat(reservation, &ours) != 0) {
        result = -errno;
        ::unlinkat(toFolder, to.c_str(), 0);
    } else if (!stillOurs(toFolder, to, ours)) {
        result = -EEXIST; // somebody else's file now: theirs to keep
    } else if (::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) != 0) {
        result = -errno;
        if (stillOurs(toFolder, to, ours))
            ::unlinkat(toFolder, to.c_str(), 0);
    }
    ::close(reservation);
    return result;
}

} // namespace

int renameNoReplaceAt(int fromFolder, const std::string& from, int toFolder, const std::string& to)
{
    const SystemCalls& calls = systemCalls();
    if (calls.renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -errno;
    // Without the flag a hard link makes the same promise: it fails on a taken name.
    if (calls.linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) == 0) {
        ::unlinkat(fromFolder, from.c_str(), 0);
        return 0;
    }
    if (errno == EEXIST)
        return -EEXIST;
    // No links either (EPERM), or the name itself is refused (FAT's EINVAL
    // comes from renameat2 as well): the reservation tells which.
    return renameOverReservation(fromFolder, from, toFolder, to);
}

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return renameNoReplaceAt(AT_FDCWD, from.string(), AT_FDCWD, to.string());
}

mode_t newFileMode()
{
    // umask() can only be read by setting it, which races with other threads
    // creating files; the kernel reports it in /proc instead.
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
            break;
        }
    }
    return 0666 & ~mask;
}

void ignoreFileSizeSignal()
{
    static const bool done = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)done;
}

CreatedFolders::CreatedFolders(const std::filesystem::path& folder)
{
    // The missing folders, from the given one up to the first that exists.
    std::vector<std::filesystem::path> missing;
    struct stat status {};
    for (std::filesystem::path each = folder; !each.empty(); each = each.parent_path()) {
        if (::stat(each.c_str(), &status) == 0)
            break;
        if (errno != ENOENT) {
            error_ = -errno;
            return;
        }
        missing.push_back(each);
        if (each == each.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0777) == 0) {
            created_.push_back(*it);
        } else if (errno != EEXIST) { // made by someone else meanwhile: not ours to remove
            error_ = -errno;
            return;
        }
    }
}

CreatedFolders::~CreatedFolders()
{
    // Deepest first; rmdir leaves a folder that something else filled.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it)
        ::rmdir(it->c_str());
}

int readyHomeFolder(const std::filesystem::path& folder, const std::filesystem::path& home)
{
    const auto isFolder = [&folder]() {
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0)
            return -errno;
        return S_ISDIR(status.st_mode) ? 0 : -ENOTDIR;
    };
    const int found = isFolder();
    if (found != -ENOENT)
        return found;
    // "/home/me/" and "/home/me" are one folder.
    const auto tidy = [](const std::filesystem::path& path) {
        const std::filesystem::path normal = path.lexically_normal();
        return normal.has_filename() || !normal.has_relative_path() ? normal : normal.parent_path();
    };
    if (home.empty() || tidy(folder).parent_path() != tidy(home))
        return -ENOENT;
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return -errno;
    return isFolder();
}

std::string asideName(const std::string& name, int n)
{
    constexpr std::size_t kNameMax = 255;
    const std::string suffix = ".unreadable" + (n <= 1 ? std::string() : "-" + std::to_string(n));
    return utf8Prefix(name, kNameMax - suffix.size()) + suffix;
}

MovedAside moveAside(const std::filesystem::path& target)
{
    for (int n = 1; n <= kMostAsideCopies; ++n) {
        const std::filesystem::path aside = target.parent_path() / asideName(target.filename().string(), n);
        const int error = renameNoReplace(target, aside);
        if (error == 0)
            return {aside, 0};
        if (error != -EEXIST)
            return {{}, error};
    }
    return {{}, -EEXIST};
}

std::string errnoText(int error)
{
    char buffer[256] = {};
    // GNU strerror_r may return a static string instead of filling the buffer.
    return ::strerror_r(error < 0 ? -error : error, buffer, sizeof buffer);
}

} // namespace files
