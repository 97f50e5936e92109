// What the editing and export tests share: the segment list as they print
// it, and the count of what an export left in a folder.
#include "app/SelfTests.h"

#include <QFile>
#include <QStringList>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace selftests {

QString segmentList(const QList<Segment>& segments, int decimals)
{
    QStringList parts;
    for (const Segment& segment : segments)
        parts.append(QStringLiteral("[%1-%2]")
                         .arg(segment.inPoint, 0, 'f', decimals)
                         .arg(segment.outPoint, 0, 'f', decimals));
    return parts.join(u' ');
}

FolderCount countFolder(const QString& folder)
{
    // The folder has a fixed name in a directory every user can write to:
    // a link planted there must not make us read some other folder.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return {};
    }
    FolderCount count;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        ++count.files;
        // Unreadable attributes count as empty, as a size of 0 does.
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_size == 0)
            ++count.zero;
    }
    ::closedir(dir);
    return count;
}

} // namespace selftests
