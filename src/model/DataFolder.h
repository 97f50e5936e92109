#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

// Where the program keeps its project state: the application data folder and
// the autosave file inside it.
namespace datafolder {

// TARNELL_HOME when it is set and not empty (taken as given; nothing is
// created or moved), else the per-user data folder userdata::folderPath()
// ($XDG_DATA_HOME/Velmora, else ~/.local/share/Velmora). Worked out anew at
// each call: on the way it moves the folders of the program's earlier names
// into place and renames an autosave file of the earlier name. The folder
// itself is created by the first write.
std::filesystem::path dataFolder();

// dataFolder() / "autosave.velmora".
std::filesystem::path autosaveURL();

// Puts this process's data folder at `folder` from now on, whatever
// TARNELL_HOME and the per-user folder say: the private folder of a
// development session, which must leave the user's own project alone. Set
// once at start, before any other thread asks.
void useSessionFolder(const std::filesystem::path& folder);

// The project file the user works in, remembered in the data folder
// ("last-project.json") for the restore at the next launch: the file last
// saved as, opened or restored. None while that is the autosave file, when
// nothing was recorded, or when the record does not read.
std::optional<std::filesystem::path> lastProject();

// That record as read: the project it names, or, for a record that is there
// but names none, why (to be said at the restore). Neither: no record.
struct LastProjectRecord {
    enum class Problem { none, notRegularFile, cannotRead, damaged, relativePath };
    std::optional<std::filesystem::path> project;
    Problem problem = Problem::none;
    std::string detail; // the system's reason, or the relative path named
    // Set when the autosave file holds changes to the project that its file
    // could not take (it or its folder was gone): the digest of the project
    // file as the program last read or wrote it, so that a file changed
    // elsewhere since is not written over.
    std::optional<std::string> changesInAutosave;
};
LastProjectRecord lastProjectRecord();

// Records `project` as that file, with the mark that the autosave file holds
// its latest changes; none: the autosave file (the record is removed). Does
// nothing once the record is frozen. An error when it cannot be written.
std::error_code rememberLastProject(const std::optional<std::filesystem::path>& project,
                                    const std::optional<std::string>& changesInAutosave = std::nullopt);

// From now on rememberLastProject leaves the record as it is: a development
// session opens and saves what it likes without changing which project the
// user's next launch restores.
void freezeLastProject();

// Makes the folder of a file about to be written into the data folder: the
// per-user data folder is made private (0700, userdata::privateFolder);
// TARNELL_HOME or a session's folder is made as given. Never for a folder
// the user chose: one that is gone is not made again. An error when it cannot be made:
// std::errc::not_a_directory when a file or a broken link is in its place,
// else the system's reason (a read-only disk is said as one).
std::error_code createFolderFor(const std::filesystem::path& target);

} // namespace datafolder
