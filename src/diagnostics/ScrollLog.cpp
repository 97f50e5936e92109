#include "diagnostics/ScrollLog.h"

#include "system/Clock.h"

#include <QFile>
#include <QTimeZone>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ScrollLog {

QByteArray line(const QString& message, const QDateTime& now)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    const double seconds = static_cast<double>(reference.msecsTo(now)) / 1000.0;
    QByteArray bytes = QByteArray::number(seconds, 'f', 3);
    bytes += ' ';
    bytes += message.toUtf8();
    bytes += '\n';
    return bytes;
}

bool logTo(const QString& path, const QString& message, const QDateTime& now)
{
    if (path.isEmpty())
        return false;
    // The path comes from the environment: a link planted at it must not
    // turn the log into a write somewhere else, and a FIFO or device named
    // there must not hold the list's scrolling up.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat info {};
    bool written = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const QByteArray bytes = line(message, now);
        written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    }
    ::close(fd);
    return written;
}

void log(const QString& message)
{
    const char* path = std::getenv("QUENBY_SCROLLLOG");
    if (path == nullptr)
        return;
    logTo(QFile::decodeName(path), message, Clock::system().wallNow());
}

} // namespace ScrollLog
