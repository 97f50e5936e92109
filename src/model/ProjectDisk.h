#pragma once

#include "model/ProjectFile.h"
#include "system/AtomicFile.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// What one save of a project does on disk, apart from the model so that it
// can run on the save thread. A project file is the user's: it is never
// written over while it holds something the write would lose (a part the
// reading left out, segments the restore fitted), while it is not what this
// launch last read or wrote (another launch or another machine changed it),
// or while its mode says it is read-only. Nor is it made again once it is
// gone with its folder or drive: only the data folder is the program's to
// make.
namespace projectdisk {

// A file as it stood when it was last read or written: while it still
// stands so, it need not be read again to know what it holds.
struct Stamp {
    uint64_t device = 0, inode = 0;
    int64_t size = 0, changedNs = 0;
    bool operator==(const Stamp&) const = default;
};

// The regular file at `path` (a symbolic link is followed, as the writer
// writes through it); none when there is none.
std::optional<Stamp> stampOf(const std::filesystem::path& path);

std::string digestOf(std::string_view bytes);

// Why the file at a target is copied aside before it is written over.
enum class AsideReason { unreadable, readInPart, newerVersion, fitted };

// What this launch knows of the project files it read or wrote, by absolute
// path, and where saves aimed at a file it left alone go instead. Shared by
// the main thread (opens, marks) and the save thread (saves).
class KnownFiles {
public:
    struct File {
        std::string digest;             // of the bytes last read or written there
        std::optional<Stamp> stamp;     // the file as it then stood
        std::optional<AsideReason> keepCopy; // a copy goes aside before the first write over it
    };
    // The file as this launch now knows it; saves aimed at it go to it again.
    void remember(const std::filesystem::path& path, File file);
    std::optional<File> find(const std::filesystem::path& path) const;
    // The file still as remembered gets a copy aside before it is written
    // over (an earlier reason stays).
    void keepCopyOf(const std::filesystem::path& path, AsideReason reason);
    // Saves aimed at `from` go to `to` from now on.
    void divert(const std::filesystem::path& from, const std::filesystem::path& to);
    std::filesystem::path divertedTarget(const std::filesystem::path& target) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, File> files_;
    std::map<std::string, std::string> diversions_;
};

struct Request {
    std::filesystem::path target;
    // Where the changes go when the target is read-only or gone; none:
    // nowhere else. Its folder, the data folder, is made when missing.
    std::optional<std::filesystem::path> autosaveFile;
    // Save As: the user chose to replace what is at the target.
    bool chosenByUser = false;
    atomicfile::WriteOptions writeOptions; // tests fail or end the write with it
};

struct Outcome {
    std::string error; // empty: written
    std::filesystem::path writtenTo; // where the document went, or was to go
    // The file the save left alone and why (the changes went to writtenTo).
    // `missing` goes to the autosave file for this save only: the next one
    // looks for the file again.
    enum class Diversion { none, readOnly, changedElsewhere, missing };
    Diversion diversion = Diversion::none;
    std::filesystem::path leftAlone;
    // What was gone at the target (the save then made nothing there): its
    // folder, renamed or on a drive no longer mounted, or the project file
    // this launch knew there, while a folder stands at the path (a mount
    // point left behind, or the file moved away).
    enum class Missing { none, folder, file };
    Missing missing = Missing::none;
    // A byte-identical copy of the file at the target, kept before the write.
    std::optional<std::string> asideName;
    AsideReason asideReason = AsideReason::unreadable;
    // A failure left a file at writtenTo as it was.
    bool fileUnchanged = false;
};

// Encodes and writes `file` for `request`, touching no model state.
Outcome save(const Request& request, const ProjectFile& file, KnownFiles& known);

// "<stem> (n).velmora" beside `target`: a new name for a project that must
// not go over the file at `target` (a stem that ends in " (k)" loses it).
std::string besideName(const std::filesystem::path& target, int n);

} // namespace projectdisk
