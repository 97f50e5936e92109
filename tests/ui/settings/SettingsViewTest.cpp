/*
 * Checks the settings window from outside: the shortcut gate, which page a show lands on, the
 * slots filled by other code, and the closing keys. Tests that call makeSettingsWindow() work on
 * the shared SettingsNav, while those with a SettingsRig have a nav of their own. The gate, the
 * slots and the environment variable belong to the whole process, so a test that sets the slots or
 * the variable puts them back at its end.
 */
#include "SettingsRig.h"
#include "ui/settings/SettingsNav.h"
#include "ui/settings/SettingsSidebar.h"
#include "ui/settings/SettingsSlots.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/ShortcutGate.h"

#include "store/Loc.h"
#include "ui/controls/Icons.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(SettingsView, TheGateIsRaisedExactlyWhileTheWindowIsShown)
{
    std::unique_ptr<QWidget> window(makeSettingsWindow());
    // Building the window is not enough to raise the gate; the next check needs it still down.
    EXPECT_EQ(window->windowTitle(), L(QStringLiteral("设置")));
    EXPECT_FALSE(ShortcutGate::settingsOpen);
    window->show();
    EXPECT_TRUE(ShortcutGate::settingsOpen);
    window->close();
    EXPECT_FALSE(ShortcutGate::settingsOpen);
    window->show();
    EXPECT_TRUE(ShortcutGate::settingsOpen);
    // Destroyed while still shown, without a close() first: the gate must drop on this path as
    // well.
    window.reset();
    EXPECT_FALSE(ShortcutGate::settingsOpen);
}

TEST(SettingsView, APendingPageIsShownAndClearedWhenTheViewAppears)
{
    SettingsNav& nav = SettingsNav::shared();
    // Needs the shared nav to be still on general, or the single change counted below would not be
    // the step from general to data.
    EXPECT_EQ(nav.page(), SettingsPage::general);
    nav.setPending(SettingsPage::data);
    std::unique_ptr<QWidget> window(makeSettingsWindow());
    // Attached after the window is built, so it counts only what showing does.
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

QString headerText(const SettingsView& view)
{
    // The cast is unchecked: headerTitle() has to be a QLabel.
    return static_cast<QLabel*>(view.headerTitle())->text();
}

TEST(SettingsView, OpensOnGeneralAndReopensOnThePageLastChosen)
{
    SettingsRig rig;
    rig.show();
    EXPECT_EQ(rig.view->shownPage(), SettingsPage::general);
    EXPECT_EQ(headerText(*rig.view), L(QStringLiteral("通用")));
    EXPECT_EQ(rig.view->size(), QSize(720, 540));
    EXPECT_EQ(rig.view->sidebar()->width(), 148);

    // Rows follow the page order general, export, shortcuts, data, so index 3 is data and index 0
    // is general.
    SettingsSidebarRow* data = rig.view->sidebar()->rows()[3];
    QTest::mouseClick(data, Qt::LeftButton, {}, data->rect().center());
    // The page is rebuilt from the event queue, so the view is read only after this.
    rig.settle();
    EXPECT_EQ(rig.nav.page(), SettingsPage::data);
    EXPECT_EQ(rig.view->shownPage(), SettingsPage::data);
    EXPECT_EQ(headerText(*rig.view), L(QStringLiteral("数据")));
    EXPECT_TRUE(rig.view->sidebar()->rows()[3]->isSelected());
    EXPECT_FALSE(rig.view->sidebar()->rows()[0]->isSelected());

    rig.view->hide();
    rig.view->show();
    rig.settle();
    EXPECT_EQ(rig.view->shownPage(), SettingsPage::data);
}

TEST(SettingsView, TheEnvironmentPageWinsOverAPendingRequestAtEveryShow)
{
    SettingsRig rig;
    // Set before the show, because the variable is read when the view appears.
    qputenv("QUENBY_SETTINGSPAGE", "about");
    rig.nav.setPending(SettingsPage::exportPage);
    rig.show();
    EXPECT_EQ(rig.nav.page(), SettingsPage::about);
    EXPECT_EQ(rig.view->shownPage(), SettingsPage::about);
    // The losing request is used up too; left pending, it could surface at a later show.
    EXPECT_EQ(rig.nav.pending(), std::nullopt);

    // Moves the nav away first, so that landing on about again proves the variable is read at the
    // second show as well.
    rig.nav.setPage(SettingsPage::data);
    rig.view->hide();
    rig.view->show();
    rig.settle();
    EXPECT_EQ(rig.view->shownPage(), SettingsPage::about);

    // Written with a capital letter it names no page.
    qputenv("QUENBY_SETTINGSPAGE", "About");
    // With the variable naming no page and nothing pending, the page set here is the one that must
    // stay.
    rig.nav.setPage(SettingsPage::shortcuts);
    rig.view->hide();
    rig.view->show();
    rig.settle();
    EXPECT_EQ(rig.view->shownPage(), SettingsPage::shortcuts);
    // Left set, it would steer each later show in this process.
    qunsetenv("QUENBY_SETTINGSPAGE");
}

TEST(SettingsView, SlotsReceiveTheSectionsBuiltElsewhere)
{
    SettingsRig rig;
    // The slots have to be filled before show(), which is where the rig creates the view.
    SettingsSlots::shared().updateSection = [](QWidget*) { return new QLabel(QStringLiteral("update here")); };
    SettingsSlots::shared().feedbackPage = [](QWidget*) { return new QLabel(QStringLiteral("feedback here")); };
    rig.show();
    // The factory gave its label no object name, so finding it under this one shows that the view
    // names what a slot returns.
    auto* update = rig.view->findChild<QLabel*>(QStringLiteral("updateSection"));
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->text(), QStringLiteral("update here"));
    rig.nav.setPage(SettingsPage::feedback);
    rig.settle();
    auto* feedback = rig.view->pageWidget();
    // Valid only because the page widget is the very label the factory returned, not a container
    // around it.
    EXPECT_EQ(static_cast<QLabel*>(feedback)->text(), QStringLiteral("feedback here"));
    EXPECT_EQ(headerText(*rig.view), QStringLiteral("反馈"));
    QWidget* bar = rig.view->findChild<QWidget*>(QStringLiteral("settingsResetBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), 44);
    EXPECT_NE(bar->findChild<QWidget*>(QStringLiteral("resetMenuButton")), nullptr);
    // Empties the shared slots, so later views are not built with these labels.
    SettingsSlots::shared() = {};
}

TEST(SettingsView, EscapeAndCtrlWCloseTheWindow)
{
    std::unique_ptr<QWidget> window(makeSettingsWindow());
    EXPECT_EQ(window->size(), QSize(720, 540));
    // One window serves both rounds: Esc closes it, then it is shown again for Ctrl+W. Closing
    // must therefore hide the window and not delete it, which would also clash with the
    // unique_ptr.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Sent to the native window rather than to a widget, so the key takes Qt's own route to
        // whatever has the focus.
        QTest::keyClick(window->windowHandle(), key, modifiers);
        EXPECT_FALSE(window->isVisible()) << key;
        EXPECT_FALSE(ShortcutGate::settingsOpen);
    }
}

// Esc with the destination list or a menu open closes that pop-up only; the
// next Esc closes the window.
TEST(SettingsView, EscapeClosesAnOpenPopupAndNotTheWindow)
{
    // The destination chooser is on the export page, so that page is chosen before the window is
    // built.
    SettingsNav::shared().setPage(SettingsPage::exportPage);
    std::unique_ptr<QWidget> window(makeSettingsWindow());
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* chooser = window->findChild<QComboBox*>(QStringLiteral("destinationChooser"));
    ASSERT_NE(chooser, nullptr);
    chooser->showPopup();
    // Without an open pop-up the Esc below would close the window and test something else.
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    // The desktop delivers keys to the focus window, the settings window.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(window->isVisible());

    QMenu menu(window.get());
    menu.addAction(QStringLiteral("item"));
    menu.popup(window->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_TRUE(window->isVisible());

    // The pop-ups may have taken the activation, and the last Esc needs the window active again.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    // The nav is shared, so the page goes back to general for whatever runs next.
    SettingsNav::shared().setPage(SettingsPage::general);
}

TEST(SettingsView, PagesHaveStableNames)
{
    QStringList names;
    for (SettingsPage page : allSettingsPages) {
        names.append(rawValue(page));
        // Each name must lead back to its own page, as the names are what the environment variable
        // is matched against.
        EXPECT_EQ(settingsPageFromRaw(rawValue(page)), page);
        EXPECT_TRUE(icons::has(settingsPageSymbol(page))) << rawValue(page).toStdString();
    }
    // Fixes the order as well as the spelling; the sidebar test above relies on data being fourth.
    EXPECT_EQ(names, (QStringList{"general", "export", "shortcuts", "data", "feedback", "about"}));
    EXPECT_EQ(settingsPageFromRaw(QStringLiteral("General")), std::nullopt);
    EXPECT_TRUE(icons::has(QStringLiteral("arrow.counterclockwise")));
}

} // namespace
