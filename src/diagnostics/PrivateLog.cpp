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

// Keeps the newest `keepBytes` of the log, from the first whole line on,
// written to a private temporary file beside it and renamed over it.
void trimToNewest(const QString& path, int64_t keepBytes)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int in = ::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return;
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= keepBytes) {
        ::close(in);
        return;
    }
    QByteArray tail(static_cast<qsizetype>(keepBytes), Qt::Uninitialized);
    const ssize_t got = ::pread(in, tail.data(), static_cast<size_t>(keepBytes), info.st_size - keepBytes);
    ::close(in);
    if (got != keepBytes)
        return;
    const qsizetype lineStart = tail.indexOf('\n');
    tail = lineStart >= 0 ? tail.mid(lineStart + 1) : QByteArray();

    QByteArray pattern = encoded + ".XXXXXX";
    const int out = ::mkostemp(pattern.data(), O_CLOEXEC); // mode 0600
    if (out < 0)
        return;
    const bool written = writeAll(out, tail) && ::fsync(out) == 0;
    ::close(out);
    if (!written || ::rename(pattern.constData(), encoded.constData()) != 0)
        ::unlink(pattern.constData());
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

bool appendPrivatelyCapped(const QString& path, const QByteArray& bytes, int64_t maxBytes)
{
    // One trim at a time; appends from other threads meanwhile may land in
    // the file being replaced and are lost with its older part.
    static std::mutex trimming;
    const int fd = openForAppend(path);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes);
    struct stat info {};
    const bool tooLarge = ::fstat(fd, &info) == 0 && info.st_size > maxBytes;
    ::close(fd);
    if (tooLarge) {
        std::lock_guard lock(trimming);
        trimToNewest(path, maxBytes / 2);
    }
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
