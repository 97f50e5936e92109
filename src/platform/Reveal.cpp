/*
 * Asks the session's file manager to select a file, and opens its folder instead in two cases: at
 * once when there is no session bus, or from the reply handler when the call fails or gets no
 * answer in time. An empty path does nothing.
 */
#include "platform/Reveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace {

constexpr int kAnswerTimeoutMs = 3000;

void openContainingFolder(const QString& path)
{
    QDesktopServices::openUrl(revealFallbackFolder(path));
}

} // namespace

QUrl revealFallbackFolder(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absolutePath());
}

void revealInFileManager(const QString& path)
{
    if (path.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()} << QString();
    // Asynchronous: a file manager that is slow to start must not freeze the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerTimeoutMs));
    // The path is captured by value because this function has returned by the time the reply
    // comes.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<> reply = *finished;
        if (reply.isError())
            openContainingFolder(path);
        // The watcher is still emitting its signal, so its deletion waits for the event loop.
        finished->deleteLater();
    });
}
