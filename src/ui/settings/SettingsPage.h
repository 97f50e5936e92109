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
std::optional<SettingsPage> settingsPageFromRaw(const QString& raw);
