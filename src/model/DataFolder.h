#pragma once

#include <filesystem>

// Where the program keeps its project state: the application data folder and
// the autosave file inside it.
namespace datafolder {

// TARNELL_HOME when it is set (taken as given; nothing is created or moved),
// else "Velmora" in the per-user data folder ($XDG_DATA_HOME, else
// ~/.local/share). Worked out anew at each call: on the way it moves the
// folders of the program's earlier names into place and renames an autosave
// file of the earlier name. The folder itself is created by the first write.
std::filesystem::path dataFolder();

// dataFolder() / "autosave.velmora".
std::filesystem::path autosaveURL();

} // namespace datafolder
