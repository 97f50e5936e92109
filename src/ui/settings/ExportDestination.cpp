/*
 * Turns the stored export preferences into chooser rows and turns a picked row back into stored
 * preferences. listedFolders() fixes the row order that titles(), selection() and select() share,
 * offset by one for the source row. A change to that order must therefore hold for all three.
 */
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
    // Cleaning drops a trailing slash, so "/a/b/" gives "b" and not an empty name. A root has no
    // name and is shown as its path.
    QString trimmed = QDir::cleanPath(path);
    const QString name = QFileInfo(trimmed).fileName();
    return name.isEmpty() ? trimmed : name;
}

} // namespace

std::optional<QString> folderInEffect(const Prefs& prefs)
{
    if (prefs.outputMode != kFolder || prefs.outputFolder.isEmpty())
        return std::nullopt;
    return prefs.outputFolder;
}

QStringList listedFolders(const Prefs& prefs)
{
    QStringList folders = prefs.recentFolders;
    // With recent folders A and B and C in effect the list is A, B, C, and the chooser's last row
    // is 4.
    if (const std::optional<QString> folder = folderInEffect(prefs); folder && !folders.contains(*folder))
        folders.append(*folder);
    return folders;
}

QStringList titles(const Prefs& prefs)
{
    QStringList rows{L(QStringLiteral("原文件同目录"))};
    for (const QString& folder : listedFolders(prefs))
        rows.append(folderName(folder));
    rows.append(L(QStringLiteral("选择其他文件夹…")));
    return rows;
}

int selection(const Prefs& prefs)
{
    const std::optional<QString> folder = folderInEffect(prefs);
    if (!folder)
        return 0;
    // listedFolders() contains the folder in effect, so indexOf() finds it and the result is at
    // least 1.
    return int(listedFolders(prefs).indexOf(*folder)) + 1;
}

void select(PrefsStore& store, int row, const folderchooser::Chooser& chooser)
{
    // Taken before any update, so the row is read against the list as it stood at the pick.
    const QStringList listed = listedFolders(store.prefs());
    if (row <= 0) {
        // Only the mode changes; the stored folder is left as it is.
        store.update([](Prefs& prefs) { prefs.outputMode = QStringLiteral("source"); });
    } else if (row <= listed.size()) {
        // Two updates in a row: after the first, folder mode is on while the previous folder is
        // still stored.
        store.update([](Prefs& prefs) { prefs.outputMode = kFolder; });
        const QString folder = listed.at(row - 1);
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
    folderchooser::useChosenFolder(store, *folder);
}

QString containerNote(const Prefs& prefs)
{
    if (prefs.outputContainer == QStringLiteral("mp4"))
        return L(QStringLiteral("兼容性最好，适合发给别人或在手机/电视上播放"));
    if (prefs.outputContainer == QStringLiteral("mov"))
        return L(QStringLiteral("保留 ProRes 等专业编码，适合继续用 Final Cut 剪辑"));
    // Any value other than mp4 and mov, "auto" included, gets the follow-the-source text.
    return L(QStringLiteral("跟随源文件：.mov 进 .mov 出，其余进 MP4"));
}

} // namespace exportdestination
