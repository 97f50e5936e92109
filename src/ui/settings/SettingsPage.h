#pragma once

#include <QString>
#include <array>
#include <optional>

// The pages of the settings window, in the order the window lists them.
enum class SettingsPage { general, exportPage, shortcuts, data, feedback, about };

// Every page, in order.
inline constexpr std::array<SettingsPage, 6> allSettingsPages{
    SettingsPage::general, SettingsPage::exportPage, SettingsPage::shortcuts,
    SettingsPage::data,    SettingsPage::feedback,   SettingsPage::about,
};

// The stable name of a page ("general", "export", …) and back.
QString rawValue(SettingsPage page);
// Exact, case-sensitive: "About" is no page.
std::optional<SettingsPage> settingsPageFromRaw(const QString& raw);

// The page's title in the interface language ("反馈" stays Chinese).
QString settingsPageTitle(SettingsPage page);
// The name of the page's symbol in the symbol table.
QString settingsPageSymbol(SettingsPage page);
