/*
 * Checks resetting the main window's layout and opening the settings window through the menus. The
 * reset tests first bring the window to another size, screen or state, then call
 * resetMainWindowLayout directly or through the settings window's reset menu, and expect 1120×700
 * content with the settings window unmoved. The opener tests run once for each interface language,
 * because the settings item is found by its title. Language, settings page and environment
 * variables are shared by the whole process, so the fixtures and tests set them back.
 */
#include "ShellWindowSupport.h"

#include "app/AppDelegate.h"
#include "app/MainWindowLayout.h"
#include "app/WindowPlacement.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "ui/settings/ResetMenu.h"
#include "ui/settings/SettingsNav.h"

#include <QMenu>
#include <QMenuBar>
#include <QScreen>

namespace {

// Side effects are held off just for the change. The flag ends up false whatever it was before, so
// calls must not be nested inside another suppressed section.
void useLanguage(AppLang lang)
{
    Loc& loc = Loc::shared();
    loc.suppressSideEffects = true;
    loc.setLang(lang);
    loc.suppressSideEffects = false;
}

// Allows one pixel each way, because QRect::center rounds to whole pixels: 800 pixels from 0 have
// their centre at 399, 801 pixels at 400. The frame is compared, title bar included, not the
// content.
void expectCentredOn(const QWidget* window, const QRect& area)
{
    const QRect frame = window->frameGeometry();
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1) << frame.x() << " in " << area.x();
    EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1) << frame.y() << " in " << area.y();
}

class WindowRelayoutTest : public ShellWindowTest {
protected:
    void TearDown() override
    {
        // The environment belongs to the process, so a value left set would make later tests write
        // the development line.
        qunsetenv("QUENBY_DEV");
        ShellWindowTest::TearDown();
    }

    // A smaller window on the second screen.
    QScreen* moveToSecondScreen()
    {
        // Needs a platform set up with at least two screens; at(1) has no fallback.
        QScreen* second = QGuiApplication::screens().at(1);
        // Both minimum sizes are lifted, since either could keep the content from shrinking to
        // 800×500.
        window()->setMinimumSize(0, 0);
        app->contentView()->setMinimumSize(0, 0);
        windowplacement::setContentSize(window(), QSize(800, 500));
        window()->move(second->geometry().topLeft() + QPoint(30, 20));
        QCoreApplication::processEvents();
        return second;
    }
};

TEST_F(WindowRelayoutTest, AFullScreenMainWindowComesBackToTheDefaultSizeCentredOnItsScreen)
{
    QScreen* second = moveToSecondScreen();
    app->showSettings(); // another titled window, which stays as it is
    QWidget* settings = app->settingsWindow();
    const QRect settingsFrame = settings->frameGeometry();
    window()->showFullScreen();
    // Entering full screen may take several turns of the event loop, and a reset before that would
    // not test leaving it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window()->isFullScreen(); }));

    resetMainWindowLayout();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window()->isFullScreen());
    EXPECT_EQ(app->contentView()->size(), QSize(1120, 700));
    // The window is centred on the screen it was on, not brought back to the first one.
    EXPECT_EQ(window()->screen(), second);
    expectCentredOn(window(), second->availableGeometry());
    EXPECT_EQ(settings->frameGeometry(), settingsFrame);
}

// Presses the settings window's reset button and picks the menu's item at `index`.
void pickReset(QWidget* settings, int index)
{
    auto* button = settings->findChild<ResetMenuButton*>();
    ASSERT_NE(button, nullptr);
    QStringList items;
    // Stands in for showing the menu: notes the items and triggers one at once, so the click
    // returns without waiting for a user. Separators count in the index: 0 restores everything, 1
    // is the separator, 2 is the layout and 3 the feature settings. The function refers to the
    // local list, so each call sets its own before clicking.
    button->popUp = [&items, index](QMenu& menu) {
        for (QAction* action : menu.actions())
            items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        menu.actions().at(index)->trigger();
    };
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(items, (QStringList{Lmenu(QStringLiteral("全部恢复（布局 + 设置）")), QStringLiteral("-"),
                                  Lmenu(QStringLiteral("仅恢复界面尺寸（默认 1120×700）")),
                                  Lmenu(QStringLiteral("仅恢复功能参数（保留主题与语言）"))}));
}

TEST_F(WindowRelayoutTest, TheResetMenuRelaysOutTheWindowOnlyForTheLayout)
{
    window()->setMinimumSize(0, 0);
    app->contentView()->setMinimumSize(0, 0);
    // Larger than the default, so that both a wrongly applied and a missing reset can be seen.
    windowplacement::setContentSize(window(), QSize(1400, 900));
    // Theme and language must survive the reset of the feature settings, while the name template
    // must return to its default.
    PrefsStore::shared().update([](Prefs& prefs) {
        prefs.theme = QStringLiteral("midnight");
        prefs.language = QStringLiteral("en");
        prefs.nameTemplate = QStringLiteral("{序号}");
    });
    app->showSettings();
    QWidget* settings = app->settingsWindow();
    const QRect settingsFrame = settings->frameGeometry();

    pickReset(settings, 3); // the feature settings only
    QCoreApplication::processEvents();
    EXPECT_EQ(app->contentView()->size(), QSize(1400, 900));
    EXPECT_EQ(PrefsStore::shared().prefs().theme, QStringLiteral("midnight"));
    EXPECT_EQ(PrefsStore::shared().prefs().language, QStringLiteral("en"));
    EXPECT_EQ(PrefsStore::shared().prefs().nameTemplate, QStringLiteral("{原名}"));

    // Destroys what the first reset left to deleteLater. Until then a button waiting for deletion
    // is still a child, and findChild in the next pickReset could return it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    pickReset(settings, 2); // the layout
    QCoreApplication::processEvents();
    EXPECT_EQ(app->contentView()->size(), QSize(1120, 700));
    EXPECT_EQ(settings->frameGeometry(), settingsFrame);
}

TEST_F(WindowRelayoutTest, TheDevelopmentLineTellsTheFrameBeforeTheChange)
{
    // Moved once to measure the frame, and again for each case, because every reset leaves the
    // window at the default size. The line must give the size from before the reset.
    moveToSecondScreen();
    const QSize before = window()->frameGeometry().size();
    const std::string expected = "RESIZEWIN title=Velmora frame=" + std::to_string(before.width()) + "x"
                                 + std::to_string(before.height()) + "\n";
    // The value must be exactly "1": "true" and "1 " write nothing, just as an unset variable
    // does, which nullptr stands for.
    const std::pair<const char*, std::string> cases[] = {{"1", expected}, {"true", ""}, {"1 ", ""}, {nullptr, ""}};
    for (const auto& [dev, line] : cases) {
        SCOPED_TRACE(dev != nullptr ? dev : "(unset)");
        moveToSecondScreen();
        if (dev != nullptr)
            qputenv("QUENBY_DEV", dev);
        else
            qunsetenv("QUENBY_DEV");
        testing::internal::CaptureStderr();
        resetMainWindowLayout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
        // The variable controls the output alone; the layout is reset in all four cases.
        EXPECT_EQ(app->contentView()->size(), QSize(1120, 700));
    }

    // No titled window shown: nothing happens, nothing is written.
    qputenv("QUENBY_DEV", "1");
    window()->hide();
    testing::internal::CaptureStderr();
    resetMainWindowLayout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

class SettingsOpenerTest : public ShellWindowTest, public ::testing::WithParamInterface<AppLang::Case> {
protected:
    void SetUp() override
    {
        // The menus take their titles in the language in force when built.
        useLanguage(GetParam());
        ShellWindowTest::SetUp();
    }
    void TearDown() override
    {
        // The window goes first, so the change back to the system language does not reach its
        // menus.
        ShellWindowTest::TearDown();
        useLanguage(AppLang::system);
    }
};

TEST_P(SettingsOpenerTest, FindsTheSettingsItemInTheInterfaceLanguage)
{
    ASSERT_EQ(app->settingsWindow(), nullptr);
    AppDelegate::openSettings();
    ASSERT_NE(app->settingsWindow(), nullptr);
    EXPECT_TRUE(app->settingsWindow()->isVisible());
}

TEST_P(SettingsOpenerTest, OpeningAtAPageAsksForItFirst)
{
    QStringList told;
    SettingsNav& nav = SettingsNav::shared();
    // SettingsNav outlives the test, so the window is given as context: the connections end when
    // it is destroyed.
    QObject::connect(&nav, &SettingsNav::pendingWillChange, window(), [&](const std::optional<SettingsPage>& page) {
        told.append("pending " + (page ? rawValue(*page) : QStringLiteral("none")));
    });
    QObject::connect(&nav, &SettingsNav::pageWillChange, window(),
                     [&](SettingsPage page) { told.append("page " + rawValue(page)); });
    AppDelegate::openSettingsAtPage(SettingsPage::data);
    // Two signals have to be there, the request before the page change. More may follow, such as
    // the request being cleared, and are left unchecked.
    ASSERT_GE(told.size(), 2);
    EXPECT_EQ(told.mid(0, 2), (QStringList{"pending data", "page data"}));
    EXPECT_EQ(nav.page(), SettingsPage::data);
    ASSERT_NE(app->settingsWindow(), nullptr);
    EXPECT_TRUE(app->settingsWindow()->isVisible());
    nav.setPage(SettingsPage::general);
}

TEST_P(SettingsOpenerTest, TheNamingActionTurnsAnOpenWindowToGeneralWithoutARequest)
{
    SettingsNav& nav = SettingsNav::shared();
    AppDelegate::openSettingsAtPage(SettingsPage::data);
    QWidget* settings = app->settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(nav.pending(), std::nullopt); // applied as the window showed

    // Sets the page without leaving a pending request, which would otherwise override the user's
    // later choice when the window is opened again.
    AppDelegate::openSettingsShowingPage(SettingsPage::general);
    EXPECT_EQ(nav.page(), SettingsPage::general);
    EXPECT_EQ(nav.pending(), std::nullopt);
    // The user then picks Export: it is what the window reopens on.
    nav.setPage(SettingsPage::exportPage);
    settings->close();
    AppDelegate::openSettings();
    EXPECT_EQ(nav.page(), SettingsPage::exportPage);
    nav.setPage(SettingsPage::general);
}

// The names become part of the test names and must differ, so a third language needs its own
// branch here.
INSTANTIATE_TEST_SUITE_P(Languages, SettingsOpenerTest, ::testing::Values(AppLang::en, AppLang::zh),
                         [](const auto& info) { return info.param == AppLang::en ? "English" : "Chinese"; });

TEST(SettingsOpener, DoesNothingWithoutAMatchingItemOrAMenuBar)
{
    // Uses no fixture, so that the app's own window and menus are not there to be found.
    QMainWindow bare;
    bare.show();
    AppDelegate::openSettings();
    // menuWidget just looks, whereas menuBar would create the bar whose absence is being checked.
    EXPECT_EQ(bare.menuWidget(), nullptr) << "no menu bar is made by asking";

    QMainWindow window;
    int triggered = 0;
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("File"));
    // Near misses that must not count as the settings item: another word, a space inside the
    // title, and a lower-case singular.
    for (const char* title : {"Open", "Preferences", "设 置", "setting"})
        QObject::connect(file->addAction(QString::fromUtf8(title)), &QAction::triggered, [&] { ++triggered; });
    file->addSeparator();
    window.menuBar()->addMenu(QStringLiteral("Empty"));
    // Leaves the window with the menus as the visible one, so the search goes through its titles,
    // the separator and the empty menu.
    bare.hide();
    window.show();
    AppDelegate::openSettings();
    EXPECT_EQ(triggered, 0);
}

} // namespace
