#include "system/UserDataFolder.h"

#include "system/XdgBaseFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace userdata {

fs::path folderPath()
{
    return fs::path(xdgbase::dataHome().toStdString()) / folderName;
}

std::optional<fs::path> makePrivateFolder(const fs::path& folder, std::error_code* why)
{
    const auto failed = [why](int error) -> std::optional<fs::path> {
        if (why != nullptr)
            *why = std::error_code(error, std::generic_category());
        return std::nullopt;
    };
    std::error_code parentError;
    if (folder.has_parent_path())
        fs::create_directories(folder.parent_path(), parentError);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        // A parent that could not be made says why better than its absence.
        if (errno == ENOENT && parentError)
            return failed(parentError.value());
        return failed(errno);
    }
    // Checked and narrowed through one descriptor of the folder itself, so a
    // link swapped in between cannot be what gets its permissions changed.
    // A link is followed (a user may keep the folder on another disk), but
    // what it leads to must be this user's own folder.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    struct stat status {};
    int error = 0;
    if (::fstat(fd, &status) != 0)
        error = errno;
    else if (!S_ISDIR(status.st_mode))
        error = ENOTDIR;
    else if (status.st_uid != ::geteuid())
        error = EACCES;
    else if ((status.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        error = errno;
    ::close(fd);
    if (error != 0)
        return failed(error);
    return folder;
}

std::optional<fs::path> privateFolder(std::error_code* why)
{
    return makePrivateFolder(folderPath(), why);
}

} // namespace userdata
