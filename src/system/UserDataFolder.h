#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

// The one per-user data folder of the program, "Velmora" in the per-user data
// location (xdgbase::dataHome(): $XDG_DATA_HOME when it is an absolute path,
// else ~/.local/share). Logs, the autosave and the
// feedback queue live there; some of them hold personal details (contact
// addresses, file names), so the folder is private to its user.
namespace userdata {

inline constexpr const char* folderName = "Velmora";

// Where the folder is, worked out anew at each call; nothing is created.
// TARNELL_HOME does not move it.
std::filesystem::path folderPath();

// The folder, made when missing with mode 0700 (its parents as any program
// would make them) and narrowed to 0700 when it exists with wider
// permissions. Nothing when it cannot be made or is not a folder of this
// user: a folder (or the target of a link) that belongs to someone else is
// never used. `why`, when given, is then set to the system's reason (a
// read-only disk stays one; another user's folder is a permission problem).
std::optional<std::filesystem::path> privateFolder(std::error_code* why = nullptr);

// As privateFolder, for a folder given by the caller.
std::optional<std::filesystem::path> makePrivateFolder(const std::filesystem::path& folder,
                                                       std::error_code* why = nullptr);

} // namespace userdata
