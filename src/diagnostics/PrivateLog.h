#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The per-user folder of the program's own logs: the private per-user data
// folder (userdata::privateFolder, made 0700 on the way). TARNELL_HOME does
// not move it.
QString diagnosticsFolder();

// Appends bytes to a log file that only this user may read (mode 0600). The
// file is opened without following a symbolic link, so a link planted at its
// name cannot redirect the write. Errors are ignored; answers whether the
// bytes were written.
bool appendPrivately(const QString& path, const QByteArray& bytes);

// As appendPrivately, and when the file has grown past `maxBytes` it is
// renamed to `path` + ".1" (replacing the one there), so a log written on
// every click never fills the disk and the previous part stays readable.
bool appendPrivatelyRotated(const QString& path, const QByteArray& bytes, int64_t maxBytes);

// The name a rotated log's older part goes to.
QString rotatedLogPath(const QString& path);

// The text with every control character (line breaks included) written as a
// visible escape ("\n", "\x1B", "\u2028") and backslashes doubled, so that a
// file name cannot forge a line of a log.
QString escapedForLog(const QString& text);
