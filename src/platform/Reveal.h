#pragma once

#include <QString>
#include <QUrl>

// Shows a file selected in the desktop's file manager: asks the session's
// file manager over D-Bus (org.freedesktop.FileManager1.ShowItems) and,
// when no file manager answers, opens the folder that holds the file.
// Never runs a shell and never opens the file itself. Returns at once; the
// answer is awaited on the main loop.
void revealInFileManager(const QString& path);

// The folder opened when no file manager answers: the one holding `path`.
QUrl revealFallbackFolder(const QString& path);
