#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

// A new file being written beside the name it will take, such that a crash at
// any moment leaves nothing of it behind.
//
// Where the file system allows it the file has no name at all while it is
// written (O_TMPFILE): a process killed meanwhile leaves nothing, the kernel
// frees it. It gets its name only when complete (linkat). To replace a file
// it is linked to a hidden name and renamed over it (nothing links over a
// name): a kill between those two calls leaves that hidden name, which
// removeStaleTemporaries() deletes like any other. Elsewhere it is a hidden
// temporary ".<name>.velmora-XXXXXX" that its writer holds an flock on for its
// whole life: a temporary nobody holds is a stale one from a killed process,
// and removeStaleTemporaries() deletes it at the next start or export.
//
// The folder is held open from the start and every step works relative to
// that descriptor, so a folder renamed or moved mid-write never keeps our
// temporary, and the finished file is placed only if the folder is still
// where the caller named it.
//
// Network and FUSE mounts (NFS, SMB, sshfs, NTFS and exFAT drives) may have
// neither RENAME_NOREPLACE nor hard links: a new name is then taken as
// files::renameNoReplaceAt does, and an unnamed file, which only a link can
// name, has its bytes moved into a named temporary first.
namespace files {

class PendingFile {
public:
    struct Options {
        // Off: always the named, locked temporary (file systems without
        // O_TMPFILE take that road; tests take it on purpose).
        bool allowUnnamed = true;
    };

    // Opens the folder of `target` and a new empty file in it; check ok().
    explicit PendingFile(const std::filesystem::path& target);
    PendingFile(const std::filesystem::path& target, Options options);
    // Discards the file unless it was placed.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool ok() const { return descriptor_ >= 0; }
    // Negative errno of the failure that stopped creation or placement.
    int error() const { return error_; }
    // Open for reading and writing, positioned at 0, owned by this object.
    int descriptor() const { return descriptor_; }
    // True while the file has no name (the O_TMPFILE road).
    bool isUnnamed() const { return unnamed_; }
    // The temporary's path on the named road (empty when unnamed).
    std::filesystem::path temporaryPath() const;
    // The folder held open is this one (device and inode).
    bool isInFolder(dev_t device, ino_t inode) const;

    enum class Outcome {
        placed,
        nameTaken,   // something is at the name and the caller asked never to replace
        folderMoved, // the folder is no longer at its path: nothing was placed
        failed,      // see error()
    };

    // Gives the file `name` (a bare file name in the folder) and `mode`.
    // replaceExisting: a file at the name is replaced atomically; the bytes
    // are flushed (fsync) first, so a crash right after cannot leave the name
    // empty where a whole file used to be. Otherwise a taken name is left
    // alone and nameTaken comes back; the caller may try another name.
    Outcome place(const std::string& name, mode_t mode, bool replaceExisting);

    // Seconds spent flushing the file before it took its name (0 when no
    // flush was needed).
    double syncSeconds() const { return syncSeconds_; }

private:
    bool folderStillThere() const;
    // A new hidden temporary beside targetName, locked; its descriptor or a negative errno.
    int openNamedTemporary(const std::string& targetName);
    // The unnamed file's bytes into a named temporary, which then stands for it.
    int moveIntoNamedTemporary(const std::string& targetName);
    // Gives the file `name` unless something is there (-EEXIST); 0 or a negative errno.
    int takeFreeName(const std::string& name);
    void discard();

    std::filesystem::path folder_;
    int folderDescriptor_ = -1;
    int descriptor_ = -1;
    int error_ = 0;
    bool unnamed_ = false;
    bool placed_ = false;
    std::string temporaryName_; // named road, or the hidden link of an unnamed file about to replace
    double syncSeconds_ = 0;
};

// True for names that this program gives its temporaries:
// "." + anything + ".velmora-" + six letters or digits.
bool isTemporaryName(const std::string& name);

// Deletes the temporaries in `folder` (those of `targetName` only when it is
// given) that no live writer holds: left by a process that was killed or
// crashed. Only regular files of our own user; never follows links. Returns
// how many were removed.
int removeStaleTemporaries(const std::filesystem::path& folder, const std::string& targetName = {});

} // namespace files
