/*
 * Asks for a folder through a replaceable function and records the answer in the preferences.
 * choose() runs whatever current() holds, and useChosenFolder() then stores the path, the mode and
 * the recent list.
 */
#include "ui/controls/FolderChooser.h"

#include "store/Loc.h"
#include "store/PrefsStore.h"

#include <QApplication>
#include <QFileDialog>

namespace folderchooser {

std::optional<QString> showPanel()
{
    QFileDialog panel(QApplication::activeWindow(), L(QStringLiteral("选择导出文件夹")));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setLabelText(QFileDialog::Accept, L(QStringLiteral("选择")));
    const QString start = PrefsStore::shared().prefs().outputFolder;
    if (!start.isEmpty())
        panel.setDirectory(start);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return std::nullopt;
    return panel.selectedFiles().constFirst();
}

Chooser& current()
{
    static Chooser chooser = showPanel;
    return chooser;
}

std::optional<QString> choose()
{
    // An emptied chooser falls back to the dialog, as calling an empty std::function would throw.
    return current() ? current()() : showPanel();
}

QStringList withRecentFolder(const QStringList& recent, const QString& path)
{
    // With a, b, c, d, e stored, choosing c gives c, a, b, d, e; choosing f gives f, a, b, c, d
    // and drops e.
    QStringList list{path};
    for (const QString& folder : recent)
        if (folder != path)
            list.append(folder);
    while (list.size() > maxRecentFolders)
        list.removeLast();
    return list;
}

void useChosenFolder(PrefsStore& store, const QString& path)
{
    store.update([&path](Prefs& prefs) { prefs.outputFolder = path; });
    store.update([](Prefs& prefs) { prefs.outputMode = QStringLiteral("folder"); });
    const QStringList recent = withRecentFolder(store.prefs().recentFolders, path);
    store.update([&recent](Prefs& prefs) { prefs.recentFolders = recent; });
}

} // namespace folderchooser
