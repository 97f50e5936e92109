/*
 * Replaces or creates files through a pending file, and reads regular files up to a size limit.
 * Both writers follow the same path: create the pending file in the destination folder, fill it
 * with writeAll, flush it, and only then place it under its final name. They differ at that last
 * step: write takes over the name it was given, while writeNew asks for another name when one is
 * taken. Failures come back as text in the result, and a failure before placing leaves whatever is
 * at the final name untouched.
 */
#include "system/AtomicFile.h"

#include "system/Files.h"
#include "system/PendingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace atomicfile {

namespace {

// Expects a positive errno value; the codes from the files helpers are negative, so callers negate
// them first.
std::string systemError(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// A replaced file keeps its permissions; a new one gets what any program
// creating it would give it.
mode_t modeFor(const std::filesystem::path& target)
{
    struct stat status {};
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type.
    // A missing target, or one that is not a regular file, has no mode worth carrying over.
    if (::stat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        return status.st_mode & 07777;
    return files::newFileMode();
}

bool writeAll(int fd, std::string_view bytes, const WriteOptions& options, std::string& error)
{
    std::size_t written = 0;
    // A chunk size of 0 means everything in one call. With the default of 65536, 150000 bytes go
    // out as 65536, 65536 and 18928. Empty input skips the loop and succeeds without a Writing
    // call to the hook.
    const std::size_t chunk = options.chunkBytes > 0 ? options.chunkBytes : bytes.size();
    while (written < bytes.size()) {
        if (options.hook && !options.hook(Stage::Writing, written)) {
            error = "write interrupted";
            return false;
        }
        const std::size_t want = std::min(chunk, bytes.size() - written);
        const ssize_t n = ::write(fd, bytes.data() + written, want);
        if (n < 0) {
            // Nothing was written, so the same range is tried again; the hook is then called once
            // more with an unchanged count.
            if (errno == EINTR)
                continue;
            error = systemError("cannot write", errno);
            return false;
        }
        // write may take fewer bytes than asked for; advancing by n makes the next round start at
        // the first byte not yet written.
        written += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

WriteResult write(const std::filesystem::path& named, std::string_view bytes, const WriteOptions& options)
{
    WriteResult result;
    const files::LinkEnd link = options.followLinks ? files::followLinks(named) : files::LinkEnd{named, 0};
    if (link.error != 0) {
        result.error = systemError("cannot follow the link " + named.string(), -link.error);
        return result;
    }
    const std::filesystem::path& target = link.path;
    // A bare name such as "a.txt" has an empty parent path, and its folder is the current one.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // What an earlier write of this file left when its process was killed.
    files::removeStaleTemporaries(folder, target.filename().string());

    files::PendingFile pending(target, {options.allowUnnamed});
    if (!pending.ok()) {
        result.error = systemError("cannot create a temporary file in " + folder.string(), -pending.error());
        return result;
    }
    // Done before the first byte is written, so the contents never sit in a file with other
    // permissions than those asked for.
    if (options.mode && ::fchmod(pending.descriptor(), static_cast<mode_t>(*options.mode)) != 0) {
        // Asked-for permissions protect what the file holds: not best effort.
        result.error = systemError("cannot set the permissions of a new file in " + folder.string(), errno);
        return result;
    }
    // From here each step runs only while ok holds, so result.error keeps the reason of the first
    // failure.
    bool ok = writeAll(pending.descriptor(), bytes, options, result.error);
    if (ok && options.hook && !options.hook(Stage::Syncing, bytes.size())) {
        result.error = "write interrupted";
        ok = false;
    }
    // Always flushed, new name or not: a project or settings file that is
    // empty after a power cut is as bad as a lost one.
    if (ok && ::fsync(pending.descriptor()) != 0) {
        result.error = systemError("cannot flush", errno);
        ok = false;
    }
    if (ok && options.hook && !options.hook(Stage::Renaming, bytes.size())) {
        result.error = "write interrupted";
        ok = false;
    }
    if (!ok)
        return result; // the pending file goes with its descriptor
    // Without an explicit mode, the old file's permissions are read only now, so a change made to
    // them during the write is still carried over.
    const mode_t mode = options.mode ? static_cast<mode_t>(*options.mode) : modeFor(target);
    switch (pending.place(target.filename().string(), mode, true)) {
    case files::PendingFile::Outcome::placed:
        result.ok = true;
        break;
    case files::PendingFile::Outcome::folderMoved:
        result.error = "the folder " + folder.string() + " was moved during the write";
        break;
    case files::PendingFile::Outcome::nameTaken:
    case files::PendingFile::Outcome::failed:
        result.error = systemError("cannot replace " + target.string(), -pending.error());
        break;
    }
    return result;
}

NewFileResult writeNew(const std::filesystem::path& folder, std::string_view bytes,
                       const std::function<std::optional<std::string>()>& nameFor)
{
    NewFileResult result;
    std::optional<std::string> name = nameFor();
    if (!name) {
        result.error = "no free name in " + folder.string();
        return result;
    }
    files::PendingFile pending(folder / *name);
    if (!pending.ok()) {
        result.error = systemError("cannot create a temporary file in " + folder.string(), -pending.error());
        return result;
    }
    // The bytes are written and flushed once; when a name turns out to be taken, only the placing
    // below is repeated.
    bool ok = writeAll(pending.descriptor(), bytes, WriteOptions{}, result.error);
    if (ok && ::fsync(pending.descriptor()) != 0) {
        result.error = systemError("cannot flush", errno);
        ok = false;
    }
    // A name taken between the choice and the move is chosen again; the
    // bound only stops a chooser that keeps giving a taken name.
    for (int attempt = 0; ok && attempt < 10000; ++attempt, name = nameFor()) {
        if (!name) {
            result.error = "no free name in " + folder.string();
            break;
        }
        const files::PendingFile::Outcome outcome = pending.place(*name, files::newFileMode(), false);
        if (outcome == files::PendingFile::Outcome::placed) {
            result.ok = true;
            result.name = *name;
            return result;
        }
        if (outcome == files::PendingFile::Outcome::folderMoved) {
            result.error = "the folder " + folder.string() + " was moved during the write";
            break;
        }
        if (outcome == files::PendingFile::Outcome::failed) {
            result.error = systemError("cannot create " + (folder / *name).string(), -pending.error());
            break;
        }
    }
    // Still without an error here means that all 10000 attempts met a taken name.
    if (ok && result.error.empty())
        result.error = "no free name in " + folder.string();
    return result; // an unplaced file goes with its descriptor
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
    // Asks the open descriptor, not the path, so the file checked is the very one read below, even
    // if the path is given to another file meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        result.error = "not a regular file: " + path.string();
        return result;
    }
    // Refuses an oversized file before reading any of it; a file of exactly maxBytes is accepted.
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
        // Checked before appending, so the buffer never outgrows the limit. With a limit of
        // 100000, reads of 65536 and 34464 bytes just fit, and one byte more is refused.
        if (got + static_cast<std::size_t>(n) > maxBytes) {
            result.error = "file too large: " + path.string();
            ::close(fd);
            return result;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Set only on success, as the result converts to true by having bytes: an empty file counts as
    // read, with an empty string.
    result.bytes = std::move(bytes);
    return result;
}

} // namespace atomicfile
