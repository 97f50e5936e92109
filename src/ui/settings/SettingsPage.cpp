#include "ui/settings/SettingsPage.h"

QString rawValue(SettingsPage page)
{
    switch (page) {
    case SettingsPage::general: return QStringLiteral("general");
    case SettingsPage::exportPage: return QStringLiteral("export");
    case SettingsPage::shortcuts: return QStringLiteral("shortcuts");
    case SettingsPage::data: return QStringLiteral("data");
    case SettingsPage::feedback: return QStringLiteral("feedback");
    case SettingsPage::about: return QStringLiteral("about");
    }
    return {};
}

std::optional<SettingsPage> settingsPageFromRaw(const QString& raw)
{
    for (SettingsPage page : allSettingsPages)
        if (rawValue(page) == raw)
            return page;
    return std::nullopt;
}
