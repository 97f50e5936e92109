/*
 * Turns paths into absolute file URLs, then asks a file manager over D-Bus to show them. The
 * answer arrives through a callback, and a negative one makes the same URLs yield their parent
 * folders, which are opened instead. Both steps go through the function objects of Backend, so the
 * flow itself touches neither D-Bus nor the desktop.
 */
#include "system/FileReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace filereveal {

QList<QUrl> fileURLs(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        if (!path.isEmpty())
            urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    return urls;
}

QList<QUrl> containingFolders(const QList<QUrl>& files, int limit)
{
    QList<QUrl> folders;
    for (const QUrl& file : files) {
        // Checked before each file: with a limit of 3, files in /a, /b, /a, /c and /d give /a, /b
        // and /c. A limit of 0 gives none.
        if (folders.size() >= limit)
            break;
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

Backend Backend::system()
{
    Backend backend;
    backend.showItems = [](const QStringList& uris, std::function<void(bool)> done) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a session bus the callback runs before this function returns.
        if (!bus.isConnected()) {
            done(false);
            return;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                           QStringLiteral("/org/freedesktop/FileManager1"),
                                           QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << uris << QString(); // no startup notification id
        // Asynchronous: starting a file manager through D-Bus activation can
        // take seconds, which must not freeze the window.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
        // The watcher has no parent, so it deletes itself, deferred because its own signal is
        // still being delivered. No reply within 5000 ms counts as an error and reports false.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                             done(!finished->isError());
                             finished->deleteLater();
                         });
    };
    backend.openFolder = [](const QUrl& folder) { return QDesktopServices::openUrl(folder); };
    return backend;
}

void revealInFileManager(const QStringList& paths, const Backend& backend)
{
    const QList<QUrl> files = fileURLs(paths);
    if (files.isEmpty())
        return;
    QStringList uris;
    for (const QUrl& file : files)
        uris.append(file.toString(QUrl::FullyEncoded));
    // Captures copies, since the answer can come after the caller's backend, perhaps a temporary
    // default argument, is gone.
    const auto openFolders = [files, openFolder = backend.openFolder] {
        if (!openFolder)
            return;
        for (const QUrl& folder : containingFolders(files))
            openFolder(folder);
    };
    if (!backend.showItems) {
        openFolders();
        return;
    }
    backend.showItems(uris, [openFolders](bool shown) {
        if (!shown)
            openFolders();
    });
}

} // namespace filereveal
