#include "system/AtomicFile.h"

#include "system/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace atomicfile {

namespace {

std::string systemError(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// A replaced file keeps its permissions; a new one gets what any program
// creating it would give it.
mode_t modeFor(const std::filesystem::path& target)
{
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        return status.st_mode & 07777;
    return files::newFileMode();
}

bool writeAll(int fd, std::string_view bytes, const WriteOptions& options, std::string& error)
{
    std::size_t written = 0;
    const std::size_t chunk = options.chunkBytes > 0 ? options.chunkBytes : bytes.size();
    while (written < bytes.size()) {
        if (options.hook && !options.hook(Stage::Writing, written)) {
            error = "write interrupted";
            return false;
        }
        const std::size_t want = std::min(chunk, bytes.size() - written);
        const ssize_t n = ::write(fd, bytes.data() + written, want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = systemError("cannot write", errno);
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

void syncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

WriteResult write(const std::filesystem::path& target, std::string_view bytes, const WriteOptions& options)
{
    WriteResult result;
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // Not "." + the whole name: a target name near the file-name limit would
    // make the temporary name too long to create.
    std::string temporary = files::temporaryTemplateBeside(folder / target.filename());
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        result.error = systemError("cannot create a temporary file in " + folder.string(), errno);
        return result;
    }

    if (options.mode) {
        // Asked-for permissions protect what the file holds: not best effort.
        if (::fchmod(fd, static_cast<mode_t>(*options.mode)) != 0) {
            result.error = systemError("cannot set the permissions of " + temporary, errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return result;
        }
    } else {
        (void)::fchmod(fd, modeFor(target)); // permissions are best effort
    }
    bool ok = writeAll(fd, bytes, options, result.error);
    if (ok && options.hook && !options.hook(Stage::Syncing, bytes.size())) {
        result.error = "write interrupted";
        ok = false;
    }
    if (ok && ::fsync(fd) != 0) {
        result.error = systemError("cannot flush", errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        result.error = systemError("cannot close", errno);
        ok = false;
    }
    if (ok && options.hook && !options.hook(Stage::Renaming, bytes.size())) {
        result.error = "write interrupted";
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        result.error = systemError("cannot replace " + target.string(), errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return result;
    }
    syncFolder(folder);
    result.ok = true;
    return result;
}

namespace {

// Moves temporary to target unless target exists: 0, or the errno.
int moveWithoutReplacing(const std::string& temporary, const std::filesystem::path& target)
{
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    // A file system without the no-replace rename: a hard link is refused
    // just the same when the name is taken.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return error;
    if (::link(temporary.c_str(), target.c_str()) != 0)
        return errno;
    ::unlink(temporary.c_str());
    return 0;
}

} // namespace

NewFileResult writeNew(const std::filesystem::path& folder, std::string_view bytes,
                       const std::function<std::optional<std::string>()>& nameFor)
{
    NewFileResult result;
    std::optional<std::string> name = nameFor();
    if (!name) {
        result.error = "no free name in " + folder.string();
        return result;
    }
    std::string temporary = files::temporaryTemplateBeside(folder / *name);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        result.error = systemError("cannot create a temporary file in " + folder.string(), errno);
        return result;
    }
    (void)::fchmod(fd, files::newFileMode());
    bool ok = writeAll(fd, bytes, WriteOptions{}, result.error);
    if (ok && ::fsync(fd) != 0) {
        result.error = systemError("cannot flush", errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        result.error = systemError("cannot close", errno);
        ok = false;
    }
    // A name taken between the choice and the move is chosen again; the
    // bound only stops a chooser that keeps giving a taken name.
    for (int attempt = 0; ok && attempt < 10000; ++attempt, name = nameFor()) {
        if (!name) {
            result.error = "no free name in " + folder.string();
            break;
        }
        const int error = moveWithoutReplacing(temporary, folder / *name);
        if (error == 0) {
            syncFolder(folder);
            result.ok = true;
            result.name = *name;
            return result;
        }
        if (error != EEXIST) {
            result.error = systemError("cannot create " + (folder / *name).string(), error);
            break;
        }
    }
    if (ok && result.error.empty())
        result.error = "no free name in " + folder.string();
    ::unlink(temporary.c_str());
    return result;
}

ReadResult readRegularFile(const std::filesystem::path& path, std::size_t maxBytes)
{
    ReadResult result;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.error = systemError("cannot open " + path.string(), errno);
        return result;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        result.error = "not a regular file: " + path.string();
        return result;
    }
    if (static_cast<std::size_t>(status.st_size) > maxBytes) {
        ::close(fd);
        result.error = "file too large: " + path.string();
        return result;
    }
    // The size may change while we read; read to the end, within the limit.
    std::string bytes;
    std::size_t got = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = systemError("cannot read " + path.string(), errno);
            ::close(fd);
            return result;
        }
        if (n == 0)
            break;
        if (got + static_cast<std::size_t>(n) > maxBytes) {
            result.error = "file too large: " + path.string();
            ::close(fd);
            return result;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    result.bytes = std::move(bytes);
    return result;
}

} // namespace atomicfile
