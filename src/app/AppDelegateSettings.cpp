/*
 * Opens the settings by triggering their item in the main window's menu bar, so they open by the
 * same action as a user's click. The page variants set the shared navigation object first, so the
 * page is already chosen when the item fires.
 */
#include "app/AppDelegate.h"

#include "store/Loc.h"
#include "ui/settings/SettingsNav.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

QAction* findSettingsItem(const QMenuBar& bar)
{
    const QString localized = L(QStringLiteral("设置"));
    for (const QAction* menuItem : bar.actions()) {
        const QMenu* menu = menuItem->menu();
        if (menu == nullptr)
            continue;
        for (QAction* item : menu->actions()) {
            // Submenus are skipped, not searched, so the item must sit directly in a top-level
            // menu.
            if (item->isSeparator() || item->menu() != nullptr)
                continue;
            // The text keeps its mnemonic mark: "&Settings…" matches, but "S&ettings…" would not.
            const QString text = item->text();
            if (text.contains(QStringLiteral("Settings")) || text.contains(localized))
                return item;
        }
    }
    return nullptr;
}

} // namespace

void AppDelegate::openSettings()
{
    // findMainWindow may return a plain window, which has no menu bar to search; the cast then
    // gives null.
    const auto* window = qobject_cast<const QMainWindow*>(findMainWindow());
    if (window == nullptr)
        return;
    // menuWidget, not menuBar: asking for the bar would make an empty one.
    const auto* bar = qobject_cast<const QMenuBar*>(window->menuWidget());
    if (bar == nullptr)
        return;
    if (QAction* item = findSettingsItem(*bar))
        item->trigger();
}

void AppDelegate::openSettingsAtPage(SettingsPage page)
{
    SettingsNav& nav = SettingsNav::shared();
    nav.setPending(page);
    nav.setPage(page);
    openSettings();
}

void AppDelegate::openSettingsShowingPage(SettingsPage page)
{
    SettingsNav::shared().setPage(page);
    openSettings();
}
