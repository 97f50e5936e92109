#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// Shows files selected in the user's file manager. Only ever asks the file
// manager to show the items, or, when none answers, opens the folders that
// hold them; it never opens the files themselves and never runs a shell.
namespace filereveal {

// The file URLs for the paths, in order: empty paths are dropped, the rest
// are made absolute.
QList<QUrl> fileURLs(const QStringList& paths);

// The distinct folders holding the files, in order of first appearance, at
// most `limit` of them (a selection spread over many folders opens a few
// windows, not dozens).
QList<QUrl> containingFolders(const QList<QUrl>& files, int limit = 3);

// The two ways to reveal, replaceable in tests.
struct Backend {
    // Asks org.freedesktop.FileManager1.ShowItems for the URIs; calls `done`
    // later on the calling thread with whether a file manager took them.
    std::function<void(const QStringList& uris, std::function<void(bool shown)> done)> showItems;
    // Opens a folder in the desktop's default handler for folders.
    std::function<bool(const QUrl& folder)> openFolder;

    // The session bus and QDesktopServices.
    static Backend system();
};

// Reveals the files of `paths` (nothing at all when none remains). Returns at
// once: the D-Bus call does not block the caller, and its failure falls back
// to opening the containing folders.
void revealInFileManager(const QStringList& paths, const Backend& backend = Backend::system());

} // namespace filereveal
