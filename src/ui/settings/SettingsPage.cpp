/*
 * Maps each page to a fixed name, a translated title and a symbol name. The fixed names serve as
 * lookup keys and as parts of object names, so they bypass L; titles pass through it on every call
 * and follow the language in force at that moment.
 */
#include "ui/settings/SettingsPage.h"

#include "store/Loc.h"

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
    // Reached only by a value outside the enumeration; having no default case lets the compiler
    // warn when a new page is left out.
    return {};
}

std::optional<SettingsPage> settingsPageFromRaw(const QString& raw)
{
    // Searching through rawValue keeps both directions in step: "export" gives exportPage, while
    // "exportPage" matches nothing and gives nullopt.
    for (SettingsPage page : allSettingsPages)
        if (rawValue(page) == raw)
            return page;
    return std::nullopt;
}

QString settingsPageTitle(SettingsPage page)
{
    switch (page) {
    case SettingsPage::general: return L(QStringLiteral("通用"));
    case SettingsPage::exportPage: return L(QStringLiteral("导出"));
    case SettingsPage::shortcuts: return L(QStringLiteral("快捷键"));
    case SettingsPage::data: return L(QStringLiteral("数据"));
    case SettingsPage::feedback: return L(QStringLiteral("反馈"));
    case SettingsPage::about: return L(QStringLiteral("关于"));
    }
    return {};
}

QString settingsPageSymbol(SettingsPage page)
{
    switch (page) {
    case SettingsPage::general: return QStringLiteral("slider.horizontal.3");
    case SettingsPage::exportPage: return QStringLiteral("square.and.arrow.up");
    case SettingsPage::shortcuts: return QStringLiteral("command");
    case SettingsPage::data: return QStringLiteral("internaldrive");
    case SettingsPage::feedback: return QStringLiteral("bubble.left.and.text.bubble.right");
    case SettingsPage::about: return QStringLiteral("info.circle");
    }
    return {};
}
