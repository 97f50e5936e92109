#include "ui/settings/ExportDestination.h"

#include "store/Loc.h"
#include "store/PrefsStore.h"

#include <QDir>
#include <QFileInfo>

namespace exportdestination {
namespace {

const QString kFolder = QStringLiteral("folder");

QString folderName(const QString& path)
{
    QString trimmed = QDir::cleanPath(path);
    const QString name = QFileInfo(trimmed).fileName();
    return name.isEmpty() ? trimmed : name;
}

} // namespace

QStringList titles(const Prefs& prefs)
{
    QStringList rows{L(QStringLiteral("原文件同目录"))};
    for (const QString& folder : prefs.recentFolders)
        rows.append(folderName(folder));
    rows.append(L(QStringLiteral("选择其他文件夹…")));
    return rows;
}

int selection(const Prefs& prefs)
{
    if (prefs.outputMode != kFolder)
        return 0;
    const qsizetype index = prefs.recentFolders.indexOf(prefs.outputFolder);
    return index < 0 ? 0 : int(index) + 1;
}

QStringList withRecentFolder(const QStringList& recent, const QString& path)
{
    QStringList list{path};
    for (const QString& folder : recent)
        if (folder != path)
            list.append(folder);
    while (list.size() > maxRecentFolders)
        list.removeLast();
    return list;
}

void select(PrefsStore& store, int row, const folderchooser::Chooser& chooser)
{
    const QStringList recent = store.prefs().recentFolders;
    if (row <= 0) {
        store.update([](Prefs& prefs) { prefs.outputMode = QStringLiteral("source"); });
    } else if (row <= recent.size()) {
        store.update([](Prefs& prefs) { prefs.outputMode = kFolder; });
        const QString folder = recent.at(row - 1);
        store.update([&folder](Prefs& prefs) { prefs.outputFolder = folder; });
    } else {
        chooseOtherFolder(store, chooser);
    }
}

void chooseOtherFolder(PrefsStore& store, const folderchooser::Chooser& chooser)
{
    const std::optional<QString> folder = chooser ? chooser() : folderchooser::choose();
    if (!folder || folder->isEmpty())
        return;
    store.update([&folder](Prefs& prefs) { prefs.outputFolder = *folder; });
    store.update([](Prefs& prefs) { prefs.outputMode = kFolder; });
    const QStringList recent = withRecentFolder(store.prefs().recentFolders, *folder);
    store.update([&recent](Prefs& prefs) { prefs.recentFolders = recent; });
}

QString containerNote(const Prefs& prefs)
{
    if (prefs.outputContainer == QStringLiteral("mp4"))
        return L(QStringLiteral("兼容性最好，适合发给别人或在手机/电视上播放"));
    if (prefs.outputContainer == QStringLiteral("mov"))
        return L(QStringLiteral("保留 ProRes 等专业编码，适合继续用 Final Cut 剪辑"));
    return L(QStringLiteral("跟随源文件：.mov 进 .mov 出，其余进 MP4"));
}

} // namespace exportdestination
