#include "system/UserDataFolder.h"

#include <QDir>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace userdata {

fs::path folderPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return fs::path(base.toStdString()) / folderName;
}

std::optional<fs::path> makePrivateFolder(const fs::path& folder)
{
    std::error_code ignored;
    if (folder.has_parent_path())
        fs::create_directories(folder.parent_path(), ignored);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    // Checked and narrowed through one descriptor of the folder itself, so a
    // link swapped in between cannot be what gets its permissions changed.
    // A link is followed (a user may keep the folder on another disk), but
    // what it leads to must be this user's own folder.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    bool usable = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
    if (usable && (status.st_mode & 077) != 0)
        usable = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!usable)
        return std::nullopt;
    return folder;
}

std::optional<fs::path> privateFolder()
{
    return makePrivateFolder(folderPath());
}

} // namespace userdata
