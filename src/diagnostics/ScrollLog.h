#pragma once

#include <QDateTime>
#include <QString>

// A line log of the source list's scroll geometry, for chasing scrolling
// faults: each line is the wall time in seconds since 2001-01-01 00:00 UTC
// ("%.3f ") and a message. It writes only while QUENBY_SCROLLLOG names a
// file, read again on every call; nothing is kept between calls.
namespace ScrollLog {

// Appends one line to the file QUENBY_SCROLLLOG names, if any. The file is
// opened for each line and closed again, created 0600 when missing, and
// never reached through a symbolic link at its name; a line that cannot be
// written (missing folder, no permission, a link) is dropped silently.
void log(const QString& message);

// The same into `path` at `now`; false when the line was not written.
bool logTo(const QString& path, const QString& message, const QDateTime& now);

// "%.3f " of the seconds between 2001-01-01 00:00 UTC and `now`, the message
// and a line feed.
QByteArray line(const QString& message, const QDateTime& now);

} // namespace ScrollLog
