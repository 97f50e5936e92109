#pragma once

#include <QByteArray>
#include <QString>

// The per-user folder of the program's own logs: $XDG_DATA_HOME/Velmora.
// TARNELL_HOME does not move it.
QString diagnosticsFolder();

// Appends bytes to a log file that only this user may read (mode 0600). The
// file is opened without following a symbolic link, so a link planted at its
// name cannot redirect the write. Errors are ignored; answers whether the
// bytes were written.
bool appendPrivately(const QString& path, const QByteArray& bytes);
