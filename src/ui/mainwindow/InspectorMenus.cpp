/*
 * Builds the inspector's two drop-down menus and writes the picks made in them to the shared
 * preferences. Each build reads the preferences once to set the check marks, so a menu shows the
 * state at the time it was built. The menu belongs to the given parent and lives as long as that
 * does, unless the caller deletes it sooner.
 */
#include "ui/mainwindow/InspectorMenus.h"

#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "ui/controls/FolderChooser.h"
#include "ui/mainwindow/InspectorLabels.h"

#include <QAction>
#include <QMenu>

using namespace inspectorlabels;

QMenu* InspectorMenus::buildDestinationMenu(QWidget* parent)
{
    const Prefs prefs = PrefsStore::shared().prefs();
    auto* menu = new QMenu(parent);
    QAction* source = menu->addAction(Lmenu(QStringLiteral("原文件同目录")), this, &InspectorMenus::useSource);
    source->setCheckable(true);
    source->setChecked(sourceFolderChecked(prefs));
    menu->addAction(Lmenu(QStringLiteral("选择文件夹…")), this, &InspectorMenus::chooseFolder);
    return menu;
}

QMenu* InspectorMenus::buildNamingMenu(QWidget* parent)
{
    // A custom template equals none of the tokens, so then no item is checked.
    const QString current = currentTemplate(PrefsStore::shared().prefs());
    auto* menu = new QMenu(parent);
    for (const QString& token : namingTokens()) {
        QAction* item = menu->addAction(Lmenu(tokenLabel(token)));
        // The raw token travels as data because the item's text is a translated label and could
        // not serve as a template.
        item->setData(token);
        item->setCheckable(true);
        item->setChecked(current == token);
        connect(item, &QAction::triggered, this, [this, item] { setTemplate(item); });
    }
    menu->addSeparator();
    menu->addAction(Lmenu(QStringLiteral("更多命名选项…")), this, &InspectorMenus::openNamingSettings);
    return menu;
}

void InspectorMenus::useSource()
{
    // The chosen folder is kept for the next time "folder" is picked.
    PrefsStore::shared().update([](Prefs& prefs) { prefs.outputMode = QStringLiteral("source"); });
}

void InspectorMenus::chooseFolder()
{
    const std::optional<QString> folder = chooseFolderPanel ? chooseFolderPanel() : showFolderPanel();
    // Cancelling and an empty path both leave mode and folder untouched.
    if (!folder || folder->isEmpty())
        return;
    // The recent folders stay as they are: they list what was chosen in the
    // settings' chooser, which shows this folder in a row of its own.
    PrefsStore::shared().update([&folder](Prefs& prefs) {
        prefs.outputMode = QStringLiteral("folder");
        prefs.outputFolder = *folder;
    });
}

void InspectorMenus::setTemplate(QAction* sender)
{
    // QVariant would turn a number into text, so the type itself is tested rather than the
    // conversion.
    if (sender == nullptr || sender->data().typeId() != QMetaType::QString)
        return;
    const QString chosen = sender->data().toString();
    PrefsStore::shared().update([&chosen](Prefs& prefs) { prefs.nameTemplate = chosen; });
}

void InspectorMenus::openNamingSettings()
{
    if (openSettingsGeneral)
        openSettingsGeneral();
}

std::optional<QString> InspectorMenus::showFolderPanel()
{
    return folderchooser::choose();
}
