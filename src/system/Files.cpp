#include "system/Files.h"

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

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -errno;
    // File systems without the flag (some network and FUSE mounts): a hard
    // link fails when the name is taken, which is the same promise.
    if (::link(from.c_str(), to.c_str()) != 0)
        return -errno;
    ::unlink(from.c_str());
    return 0;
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
