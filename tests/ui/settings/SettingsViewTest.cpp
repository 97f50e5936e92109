#include "ui/settings/SettingsNav.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/ShortcutGate.h"

#include "store/Loc.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(SettingsView, TheGateIsRaisedExactlyWhileTheWindowIsShown)
{
    std::unique_ptr<QWidget> window(makeSettingsWindow());
    EXPECT_EQ(window->windowTitle(), L(QStringLiteral("设置")));
    EXPECT_FALSE(ShortcutGate::settingsOpen);
    window->show();
    EXPECT_TRUE(ShortcutGate::settingsOpen);
    window->close();
    EXPECT_FALSE(ShortcutGate::settingsOpen);
    window->show();
    EXPECT_TRUE(ShortcutGate::settingsOpen);
    window.reset();
    EXPECT_FALSE(ShortcutGate::settingsOpen);
}

TEST(SettingsView, APendingPageIsShownAndClearedWhenTheViewAppears)
{
    SettingsNav& nav = SettingsNav::shared();
    EXPECT_EQ(nav.page(), SettingsPage::general);
    nav.setPending(SettingsPage::data);
    std::unique_ptr<QWidget> window(makeSettingsWindow());
    QSignalSpy pageChanges(&nav, &SettingsNav::pageWillChange);
    window->show();
    EXPECT_EQ(nav.page(), SettingsPage::data);
    EXPECT_EQ(nav.pending(), std::nullopt);
    EXPECT_EQ(pageChanges.count(), 1);
    // Shown again with nothing pending, the page stays.
    window->hide();
    window->show();
    EXPECT_EQ(nav.page(), SettingsPage::data);
    EXPECT_EQ(pageChanges.count(), 1);
}

TEST(SettingsView, PagesHaveStableNames)
{
    QStringList names;
    for (SettingsPage page : allSettingsPages) {
        names.append(rawValue(page));
        EXPECT_EQ(settingsPageFromRaw(rawValue(page)), page);
    }
    EXPECT_EQ(names, (QStringList{"general", "export", "shortcuts", "data", "feedback", "about"}));
    EXPECT_EQ(settingsPageFromRaw(QStringLiteral("General")), std::nullopt);
}

} // namespace
