#include "diagnostics/PrivateLog.h"

#include "system/UserDataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

QString diagnosticsFolder()
{
    // Made private here, so the logs are never readable by others, even
    // before their own 0600 mode applies.
    const std::filesystem::path folder = userdata::privateFolder().value_or(userdata::folderPath());
    return QString::fromStdString(folder.string());
}

namespace {

int openForAppend(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                  0600);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    return ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
}

} // namespace

bool appendPrivately(const QString& path, const QByteArray& bytes)
{
    const int fd = openForAppend(path);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes);
    ::close(fd);
    return written;
}

QString rotatedLogPath(const QString& path)
{
    return path + QStringLiteral(".1");
}

bool appendPrivatelyRotated(const QString& path, const QByteArray& bytes, int64_t maxBytes)
{
    const int fd = openForAppend(path);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes);
    struct stat info {};
    const bool tooLarge = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > maxBytes;
    ::close(fd);
    if (!tooLarge)
        return written;
    // rename() moves the name and follows no link at either end; a line
    // appended meanwhile by another thread lands whole in one of the two
    // files. The size is read again under the lock, so two threads crossing
    // the limit together rotate once, not the fresh file over the old part.
    static std::mutex rotating;
    std::lock_guard lock(rotating);
    const QByteArray encoded = QFile::encodeName(path);
    struct stat now {};
    if (::lstat(encoded.constData(), &now) == 0 && S_ISREG(now.st_mode) && now.st_size > maxBytes)
        ::rename(encoded.constData(), QFile::encodeName(rotatedLogPath(path)).constData());
    return written;
}

QString escapedForLog(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\')
            out += QStringLiteral("\\\\");
        else if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u == '\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7F)
            out += QString::asprintf("\\x%02X", unsigned(u));
        else if ((u >= 0x80 && u <= 0x9F) || u == 0x2028 || u == 0x2029 || u == 0x85)
            out += QString::asprintf("\\u%04X", unsigned(u));
        else
            out += c;
    }
    return out;
}
