#include "app/HookOutput.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace devhooks {
namespace {

// One write call per line: a line never interleaves with another writer's.
void writeWhole(int fd, const QString& line)
{
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // a closed pipe: the reader has gone, nothing to tell
        }
        data += written;
        left -= written;
    }
}

} // namespace

void writeOutLine(const QString& line)
{
    // Whatever else went through stdio's buffer goes first.
    std::fflush(stdout);
    writeWhole(STDOUT_FILENO, line);
}

void writeErrLine(const QString& line)
{
    std::fflush(stderr);
    writeWhole(STDERR_FILENO, line);
}

QString plainNumber(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    std::array<char, 64> buffer{};
    const double magnitude = std::fabs(value);
    // Fixed notation in the everyday range, as a double's own description
    // reads; an exponent for the very large and the very small.
    const bool fixed = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      fixed ? std::chars_format::fixed : std::chars_format::scientific);
    QString text = QString::fromLatin1(buffer.data(), static_cast<qsizetype>(result.ptr - buffer.data()));
    if (fixed && !text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace devhooks
