// The window snapshot of the development hooks: a PNG of what a window
// shows, written where the script asked.
#include "app/HookWindows.h"
#include "app/SelfTestsViewState.h"

#include <QBuffer>
#include <QFile>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>
#include <sys/stat.h>

namespace selftests {
namespace {

bool isSymbolicLink(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace

QWidget* snapshotWindow(bool preferKeyWindow)
{
    if (preferKeyWindow)
        if (QWidget* key = hookwindows::keyWindow())
            return key;
    return hookwindows::firstVisibleWindow();
}

bool writeWindowSnapshot(QWidget* window, const QString& path)
{
    if (window == nullptr || path.isEmpty())
        return false;
    const QPixmap picture = window->grab();
    if (picture.isNull())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return false;

    // QSaveFile writes to the file a link points at. A link at the path may
    // have been planted by someone else (a snapshot often goes to /tmp), so
    // a link is refused, before the save file resolves the name and again
    // after, should one have appeared in between.
    if (isSymbolicLink(path))
        return false;
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (isSymbolicLink(path)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(png) != png.size())
        return false;
    return file.commit();
}

void windowSnapshot(const Harness& harness)
{
    const QString path = harness.environment.value(QStringLiteral("TARNELL_SNAPSHOT"));
    const bool preferKey = harness.environment.value(QStringLiteral("TARNELL_SHOT_KEYWINDOW")) == QStringLiteral("1");
    // Failures are silent: the missing file tells the script.
    writeWindowSnapshot(snapshotWindow(preferKey), path);
    harness.terminate();
}

} // namespace selftests
