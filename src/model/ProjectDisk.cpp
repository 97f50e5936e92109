#include "model/ProjectDisk.h"

#include "model/DataFolder.h"
#include "system/Files.h"
#include "system/Sha256.h"

#include <QDateTime>
#include <algorithm>
#include <functional>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace projectdisk {

namespace {

std::string keyOf(const fs::path& path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return (error ? path : absolute).lexically_normal().string();
}

fs::path folderOf(const fs::path& target)
{
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// A new file of `bytes` in `folder` under the first free name nameAt(1),
// nameAt(2), ...; never over another file. It gets `mode`, the permissions
// of the file it stands for, so a private project stays private.
std::optional<std::string> writeBeside(const fs::path& folder, std::string_view bytes, mode_t mode,
    const std::function<std::string(int)>& nameAt, std::string& error)
{
    int n = 0;
    const atomicfile::NewFileResult written
        = atomicfile::writeNew(folder, bytes, [&]() -> std::optional<std::string> {
              if (++n > files::kMostAsideCopies)
                  return std::nullopt;
              return nameAt(n);
          });
    if (!written) {
        error = written.error;
        return std::nullopt;
    }
    ::chmod((folder / written.name).c_str(), mode & 07777);
    return written.name;
}

// A file whose bytes cannot be read is kept by a second name for it.
std::optional<std::string> linkAside(const fs::path& target, std::string& error)
{
    const std::string name = target.filename().string();
    for (int n = 1; n <= files::kMostAsideCopies; ++n) {
        const std::string aside = files::asideName(name, n);
        if (::linkat(AT_FDCWD, target.c_str(), AT_FDCWD, (folderOf(target) / aside).c_str(), AT_SYMLINK_FOLLOW) == 0)
            return aside;
        if (errno != EEXIST) {
            error = files::errnoText(errno);
            return std::nullopt;
        }
    }
    error = "every name is taken";
    return std::nullopt;
}

// The stamp of the file just written at `target`, while it still holds
// `bytes`: another launch may have put its own file there a moment after,
// and that one must not be taken for ours. Stamped before it is read back,
// so a file replaced in between is never stamped as ours.
std::optional<Stamp> stampOfOwnWrite(const fs::path& target, const std::string& bytes)
{
    const std::optional<Stamp> stamp = stampOf(target);
    if (!stamp || static_cast<std::size_t>(stamp->size) != bytes.size())
        return std::nullopt;
    const atomicfile::ReadResult back = atomicfile::readRegularFile(target, ProjectFile::maxFileBytes);
    return back && *back.bytes == bytes ? stamp : std::nullopt;
}

// What is gone at `target` that a write would make again: the folder the
// file goes in (links followed, as the writer follows them), or a file that
// `wasThere` says was there while a folder still stands at the path. A
// folder that is there but cannot be searched is left to the write to say.
Outcome::Missing missingAt(const fs::path& target, bool wasThere)
{
    const files::LinkEnd end = files::followLinks(target);
    if (end.error != 0)
        return Outcome::Missing::none;
    struct stat status {};
    if (::stat(end.path.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR))
        return Outcome::Missing::none;
    const fs::path folder = folderOf(end.path);
    if (::stat(folder.c_str(), &status) != 0 ? errno == ENOENT || errno == ENOTDIR : !S_ISDIR(status.st_mode))
        return Outcome::Missing::folder;
    return wasThere ? Outcome::Missing::file : Outcome::Missing::none;
}

// What writing over these bytes would lose, if anything.
std::optional<AsideReason> lossOf(const atomicfile::ReadResult& read)
{
    if (!read)
        return AsideReason::unreadable;
    const ProjectFile::Decoded decoded = ProjectFile::decode(*read.bytes, QDateTime::currentDateTimeUtc());
    if (!decoded.file)
        return AsideReason::unreadable;
    if (!decoded.fullyUnderstood)
        return decoded.newerVersion ? AsideReason::newerVersion : AsideReason::readInPart;
    return std::nullopt;
}

} // namespace

std::optional<Stamp> stampOf(const fs::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return Stamp{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
        static_cast<int64_t>(status.st_size),
        static_cast<int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec};
}

std::string digestOf(std::string_view bytes)
{
    Sha256 digest;
    digest.update(bytes.data(), bytes.size());
    return digest.finishHex();
}

void KnownFiles::remember(const fs::path& path, File file)
{
    const std::lock_guard lock(mutex_);
    const std::string key = keyOf(path);
    files_[key] = std::move(file);
    diversions_.erase(key);
}

std::optional<KnownFiles::File> KnownFiles::find(const fs::path& path) const
{
    const std::lock_guard lock(mutex_);
    const auto found = files_.find(keyOf(path));
    if (found == files_.end())
        return std::nullopt;
    return found->second;
}

void KnownFiles::keepCopyOf(const fs::path& path, AsideReason reason)
{
    const std::lock_guard lock(mutex_);
    const auto found = files_.find(keyOf(path));
    if (found != files_.end() && !found->second.keepCopy)
        found->second.keepCopy = reason;
}

void KnownFiles::divert(const fs::path& from, const fs::path& to)
{
    const std::lock_guard lock(mutex_);
    diversions_[keyOf(from)] = to.string();
}

fs::path KnownFiles::divertedTarget(const fs::path& target) const
{
    const std::lock_guard lock(mutex_);
    fs::path current = target;
    // Each diversion leads to a file made after the one before it, so the
    // chain ends; the bound only guards against a mistake.
    for (int step = 0; step < 64; ++step) {
        const auto found = diversions_.find(keyOf(current));
        if (found == diversions_.end())
            break;
        current = found->second;
    }
    return current;
}

std::string besideName(const fs::path& target, int n)
{
    constexpr std::size_t kNameMax = 255;
    const std::string extension = target.extension().string();
    std::string stem = target.stem().string();
    // "p (2).velmora" changed in its turn gives "p (3).velmora", not "p (2) (2).velmora".
    if (const std::size_t open = stem.rfind(" ("); open != std::string::npos && open + 4 <= stem.size()
        && stem.back() == ')'
        && std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(open) + 2, stem.end() - 1,
                       [](char c) { return c >= '0' && c <= '9'; }))
        stem.resize(open);
    const std::string number = " (" + std::to_string(n) + ")";
    return files::utf8Prefix(stem, kNameMax - number.size() - extension.size()) + number + extension;
}

Outcome save(const Request& request, const ProjectFile& file, KnownFiles& known)
{
    Outcome outcome;
    fs::path target = request.chosenByUser ? request.target : known.divertedTarget(request.target);
    outcome.writtenTo = target;
    const ProjectFile::Encoded encoded = file.encode();
    if (!encoded.bytes) {
        outcome.error = encoded.error;
        return outcome;
    }
    const std::string& bytes = *encoded.bytes;

    const auto isAutosaveFile = [&request](const fs::path& path) {
        return request.autosaveFile && keyOf(path) == keyOf(*request.autosaveFile);
    };
    bool present = false;
    for (;;) {
        if (request.autosaveFile && keyOf(folderOf(target)) == keyOf(folderOf(*request.autosaveFile))) {
            if (const std::error_code folderError = datafolder::createFolderFor(target)) {
                outcome.error = "cannot create the folder " + folderOf(target).string() + ": " + folderError.message();
                return outcome;
            }
        } else if (const Outcome::Missing missing
                   = missingAt(target, !request.chosenByUser && known.find(target).has_value());
                   missing != Outcome::Missing::none) {
            // Made again at its old path, the folder would be on whatever
            // disk holds that path now, the project hidden under a mount
            // point. The changes wait in the autosave file until it is back.
            outcome.missing = missing;
            if (!request.chosenByUser && request.autosaveFile && outcome.diversion == Outcome::Diversion::none) {
                outcome.diversion = Outcome::Diversion::missing;
                outcome.leftAlone = target;
                target = *request.autosaveFile;
                outcome.writtenTo = target;
                continue;
            }
            outcome.error = (missing == Outcome::Missing::folder ? "the folder is missing: " : "the file is missing: ")
                + (missing == Outcome::Missing::folder ? folderOf(target) : target).string();
            return outcome;
        }
        struct stat status {};
        present = ::stat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode);
        if (!present)
            break; // nothing there, or something the write refuses anyway
        const fs::path folder = folderOf(target);

        // The owner or root could write it, but its mode says to leave it.
        if ((status.st_mode & S_IWUSR) == 0) {
            if (!request.chosenByUser && request.autosaveFile && outcome.diversion == Outcome::Diversion::none
                && !isAutosaveFile(target)) {
                outcome.diversion = Outcome::Diversion::readOnly;
                outcome.leftAlone = target;
                known.divert(target, *request.autosaveFile);
                target = *request.autosaveFile;
                outcome.writtenTo = target;
                continue;
            }
            outcome.error = "the project file is read-only: " + target.string();
            outcome.fileUnchanged = true;
            return outcome;
        }

        std::optional<atomicfile::ReadResult> read;
        const auto readTarget = [&]() -> const atomicfile::ReadResult& {
            if (!read)
                read = atomicfile::readRegularFile(target, ProjectFile::maxFileBytes);
            return *read;
        };
        const std::optional<KnownFiles::File> knownFile = known.find(target);
        const std::optional<Stamp> stamp = stampOf(target);
        const bool asKnown = knownFile
            && ((stamp && stamp == knownFile->stamp)
                || (readTarget() && !knownFile->digest.empty() && digestOf(*readTarget().bytes) == knownFile->digest));

        // Not what this launch last read or wrote there: another launch or
        // another machine saved it since. Its saves are left as they are.
        if (knownFile && !asKnown && !request.chosenByUser) {
            std::string error;
            const std::optional<std::string> name = writeBeside(
                folder, bytes, status.st_mode, [&target](int n) { return besideName(target, n + 1); }, error);
            if (!name) {
                outcome.error = "cannot save beside the project file that changed: " + error;
                outcome.fileUnchanged = true;
                return outcome;
            }
            const fs::path beside = folder / *name;
            known.remember(beside, {digestOf(bytes), stampOfOwnWrite(beside, bytes), std::nullopt});
            known.divert(target, beside);
            outcome.diversion = Outcome::Diversion::changedElsewhere;
            outcome.leftAlone = target;
            outcome.writtenTo = beside;
            return outcome;
        }

        const std::optional<AsideReason> reason = asKnown ? knownFile->keepCopy : lossOf(readTarget());
        if (reason) {
            // Kept by a copy, never by a rename: the file stays under its
            // name until the new one replaces it, whatever stops the write.
            // Beside the file a link leads to: the copy is of that file.
            const files::LinkEnd linkEnd = files::followLinks(target);
            const fs::path kept = linkEnd.error == 0 ? linkEnd.path : target;
            std::string error;
            const std::optional<std::string> name = readTarget()
                ? writeBeside(folderOf(kept), *readTarget().bytes, status.st_mode,
                      [&kept](int n) { return files::asideName(kept.filename().string(), n); }, error)
                : linkAside(kept, error);
            if (!name) {
                outcome.error = "cannot keep a copy of the project file aside: " + error;
                outcome.fileUnchanged = true;
                return outcome;
            }
            outcome.asideName = *name;
            outcome.asideReason = *reason;
            // The stamp taken before the read: a second link changed it.
            known.remember(target, readTarget() ? KnownFiles::File{digestOf(*readTarget().bytes), stamp, std::nullopt}
                                                : KnownFiles::File{std::string(), stampOf(target), std::nullopt});
        }
        break;
    }

    if (const atomicfile::WriteResult written = atomicfile::write(target, bytes, request.writeOptions); !written) {
        outcome.error = written.error;
        outcome.fileUnchanged = present;
        return outcome;
    }
    known.remember(target, {digestOf(bytes), stampOfOwnWrite(target, bytes), std::nullopt});
    return outcome;
}

} // namespace projectdisk
