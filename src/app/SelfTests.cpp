// What the editing and export tests share: the segment list as they print
// it, and the count of what an export left in a folder.
#include "app/SelfTests.h"

#include "store/PrintfFormat.h"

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
    // Rounded as printf rounds (a tie to the even digit: 4.125 reads 4.12);
    // Qt's own number formatting would round it up.
    const QString format = QStringLiteral("[%.%1f-%.%1f]").arg(decimals);
    QStringList parts;
    for (const Segment& segment : segments)
        parts.append(formatPrintf(format, {segment.inPoint, segment.outPoint}));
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
