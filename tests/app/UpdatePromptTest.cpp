/*
 * Drives update checks and the alerts that report them, from the app delegate, the Help menu and
 * the settings page. A newer release becomes a window-modal offer on a visible titled window;
 * other results of a manual check go to an application-modal alert. PromptSeams replaces the
 * manifest source, the modal runner and the URL opener, so a test sets an answer, starts a check
 * and reads what was recorded. The last fixture does without these seams and uses a local HTTP
 * server with a signed manifest. Checker and preferences are shared by the whole process, so state
 * must be reset between cases.
 */
#include "ShellWindowSupport.h"

#include "app/AppDelegate.h"
#include "app/UpdatePrompt.h"
#include "services/UpdateChecker.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "support/StaticHttpServer.h"
#include "support/SigningKey.h"
#include "ui/settings/SettingsNav.h"
#include "ui/settings/UpdateSectionView.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

namespace {

// What an application-modal alert showed.
struct ModalAlert {
    QString title;
    QString text;
    QString informative;
    Qt::WindowModality modality;
};

UpdateManifest release(const QString& version, const QString& url = QStringLiteral("https://example.com/velmora"))
{
    // The notes hold a tag and a link, so that a label which took them for rich text would not
    // show them as written.
    return UpdateManifest{version, QStringLiteral("<b>Faster</b> <a href=\"https://elsewhere\">cuts</a>"), url};
}

UpdateChecker& checker()
{
    return UpdateChecker::shared();
}

QMessageBox* anyAlert()
{
    // Searches every widget of the process, not just the host's children, so a null result means
    // that no window at all carries a visible alert.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* alert = qobject_cast<QMessageBox*>(widget); alert != nullptr && alert->isVisible())
            return alert;
    return nullptr;
}

// The alert's buttons, left to right.
QList<QAbstractButton*> buttonsInOrder(QMessageBox& alert)
{
    QList<QAbstractButton*> buttons = alert.buttons();
    // The buttons may sit in different parents, so each origin is mapped to the alert before the x
    // values are compared. The layout must have run by then, or the positions mean nothing.
    std::sort(buttons.begin(), buttons.end(), [&alert](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(&alert, QPoint()).x() < b->mapTo(&alert, QPoint()).x();
    });
    return buttons;
}

QAbstractButton* button(QMessageBox& alert, const QString& text)
{
    // The match is on the exact translated text, so callers pass the label through L(); no match
    // gives null.
    for (QAbstractButton* candidate : alert.buttons())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// The desktop seams record instead of acting; the shared checker's source
// answers at once with `answer`.
class PromptSeams {
public:
    PromptSeams()
    {
        // The runner copies the texts and returns at once, so no nested event loop waits for a
        // click. Both recorders capture this object, which is why the destructor has to put the
        // saved functions back.
        savedRunner_ = std::exchange(updateprompt::modalRunner(), [this](QMessageBox& alert) {
            modal.push_back({alert.windowTitle(), alert.text(), alert.informativeText(), alert.windowModality()});
        });
        savedOpener_ = std::exchange(updateprompt::urlOpener(), [this](const QUrl& url) { opened.append(url); });
        checker().setBuiltInAddresses(QList<QUrl>{QUrl(QStringLiteral("https://example.com/update/latest.json"))});
        // The source reads the answer member when it is called, so a test can change it between
        // checks without installing a new source.
        checker().setManifestSource([this](const QUrl&, UpdateChecker::Reply reply) { reply(answer); });
        // No offer left by an earlier case of this process.
        answer = ManifestAnswer{release(QStringLiteral("0.0.1")), {}};
        checker().check(false);
        answer = ManifestAnswer{};
        // Comes after the check above, so that anything the check wrote to the preferences is
        // wiped as well.
        PrefsStore::shared().setPrefs(Prefs{});
    }
    ~PromptSeams()
    {
        updateprompt::modalRunner() = savedRunner_;
        updateprompt::urlOpener() = savedOpener_;
        checker().setManifestSource({});
        // An empty list would not do here: it is a setting of its own, under which a manual check
        // reports that no update address is configured.
        checker().setBuiltInAddresses(std::nullopt);
    }

    // Runs the event loop until something is recorded or five seconds pass. An old record
    // satisfies it at once, so clear modal before waiting for a second alert.
    bool waitForModal() { return QTest::qWaitFor([this] { return !modal.empty(); }, 5000); }

    ManifestAnswer answer;
    std::vector<ModalAlert> modal;
    QList<QUrl> opened;

private:
    updateprompt::ModalRunner savedRunner_;
    updateprompt::UrlOpener savedOpener_;
};

class UpdatePromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Windows of an earlier case in this process would take the offer.
        for (QWidget* window : QApplication::topLevelWidgets())
            window->hide();
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("host"));
        host->resize(640, 400);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    void TearDown() override
    {
        // Deletion is deferred because the list may also hold children of an alert; deleting at
        // once would leave dangling pointers in it. The posted deletions are then carried out
        // while the host still exists.
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* alert = qobject_cast<QMessageBox*>(widget))
                alert->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Offers the release and answers the alert with the button of that text.
    void answerOffer(const UpdateManifest& manifest, const QString& choice)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, and needs the
        // helper to return void.
        AppDelegate::showUpdateAlert(manifest);
        QMessageBox* alert = host->findChild<QMessageBox*>(QStringLiteral("updateAlert"));
        ASSERT_NE(alert, nullptr);
        QAbstractButton* chosen = button(*alert, choice);
        ASSERT_NE(chosen, nullptr);
        chosen->click();
        EXPECT_FALSE(alert->isVisible());
        // Carries out a pending deletion now, so that the next call's search by object name does
        // not meet the alert just answered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Members are destroyed in reverse order, so the host goes first, while the recording seams
    // are still installed.
    PromptSeams seams;
    std::unique_ptr<QWidget> host;
};

TEST_F(UpdatePromptTest, OfferSitsOnTheFirstTitledWindowWithThreeButtonsInOrder)
{
    // Windows that do not qualify, made (and given their native windows) first.
    QWidget frameless(nullptr, Qt::Window | Qt::FramelessWindowHint);
    QWidget tool(nullptr, Qt::Tool);
    QWidget hidden;
    hidden.show();
    hidden.hide();
    frameless.show();
    tool.show();
    // The host from SetUp is older than the three windows above. Replacing it makes the qualifying
    // window the newest, so code that simply took the first window would fail here.
    host.reset(new QWidget);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));

    const UpdateManifest manifest = release(QStringLiteral("9.9"));
    AppDelegate::showUpdateAlert(manifest);
    // It returned without waiting for an answer.
    QMessageBox* alert = host->findChild<QMessageBox*>(QStringLiteral("updateAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->icon(), QMessageBox::Information);
    EXPECT_EQ(alert->windowTitle(), Lf(QStringLiteral("Velmora %@ 可用"), QStringLiteral("9.9")));
    EXPECT_EQ(alert->text(), Lf(QStringLiteral("Velmora %@ 可用"), QStringLiteral("9.9")));
    // Lets the alert's layout settle before the buttons are sorted by position.
    QCoreApplication::processEvents();

    QStringList order;
    for (QAbstractButton* candidate : buttonsInOrder(*alert))
        order.append(candidate->text());
    EXPECT_EQ(order, (QStringList{L(QStringLiteral("去下载")), L(QStringLiteral("稍后")), L(QStringLiteral("跳过此版本"))}));
    EXPECT_EQ(alert->defaultButton(), button(*alert, L(QStringLiteral("去下载"))));

    // Release notes are outside input: shown as written, never as rich text.
    auto* notes = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    // QMessageBox offers no accessor for this label, so it is found by Qt's internal object name.
    // The label is created only once an informative text is set.
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->text(), manifest.notes);
    EXPECT_EQ(notes->textFormat(), Qt::PlainText);
    EXPECT_FALSE(notes->openExternalLinks());
    // The offer must not pass through the modal runner, which is kept for check results.
    EXPECT_TRUE(seams.modal.empty());
}

TEST_F(UpdatePromptTest, DownloadOpensOnlyAWellFormedHttpsAddress)
{
    struct Case {
        const char* url;
        bool opens;
    };
    // The refused addresses fail in different ways: another scheme, no scheme at all, https
    // without a host, or a space inside the host.
    const Case cases[] = {
        {"https://example.com/velmora/download", true},
        {"http://example.com/velmora/download", false},
        {"HTTPS://example.com/x", true}, // schemes are case-insensitive
        {"https://", false},
        {"https://exa mple.com/", false},
        {"not a url", false},
        {"", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/velmora.tar", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Cleared for each case, so that a size of 1 counts only the click that follows.
        seams.opened.clear();
        answerOffer(release(QStringLiteral("9.9"), QString::fromUtf8(c.url)), L(QStringLiteral("去下载")));
        if (c.opens) {
            ASSERT_EQ(seams.opened.size(), 1);
            EXPECT_EQ(seams.opened.front().scheme(), QStringLiteral("https"));
            EXPECT_EQ(seams.opened.front().host(), QStringLiteral("example.com"));
        } else {
            EXPECT_TRUE(seams.opened.isEmpty());
        }
    }
}

TEST_F(UpdatePromptTest, LaterKeepsTheOfferAndSkipForgetsIt)
{
    seams.answer = ManifestAnswer{release(QStringLiteral("99.0")), {}};
    checker().check(false);
    // The source replies within the call, so the offer is there without running the event loop.
    ASSERT_TRUE(checker().available());

    answerOffer(*checker().available(), L(QStringLiteral("稍后")));
    EXPECT_EQ(checker().available(), release(QStringLiteral("99.0")));
    EXPECT_FALSE(PrefsStore::shared().prefs().skippedUpdateVersion);
    EXPECT_TRUE(seams.opened.isEmpty());

    answerOffer(*checker().available(), L(QStringLiteral("跳过此版本")));
    EXPECT_FALSE(checker().available());
    // Skipping stores the version itself, "99.0", and not a general refusal of updates.
    EXPECT_EQ(PrefsStore::shared().prefs().skippedUpdateVersion, QStringLiteral("99.0"));
    EXPECT_TRUE(seams.opened.isEmpty());
}

TEST_F(UpdatePromptTest, NothingIsShownWithoutATitledVisibleWindow)
{
    QWidget frameless(nullptr, Qt::Window | Qt::FramelessWindowHint);
    frameless.show();
    QWidget tool(nullptr, Qt::Tool);
    tool.show();
    // The frameless and tool windows stay visible throughout. The host is first minimized and then
    // hidden, so each state is shown to rule it out.
    host->showMinimized();
    QCoreApplication::processEvents();
    AppDelegate::showUpdateAlert(release(QStringLiteral("9.9")));
    EXPECT_EQ(anyAlert(), nullptr);

    host->hide();
    AppDelegate::showUpdateAlert(release(QStringLiteral("9.9")));
    EXPECT_EQ(anyAlert(), nullptr);
}

TEST_F(UpdatePromptTest, ManualCheckWithNothingOnOfferTellsTheResultModally)
{
    seams.answer = ManifestAnswer{std::nullopt, QStringLiteral("服务器返回异常")};
    AppDelegate::checkForUpdates();
    // The check is deferred to the event loop, which has not run since the call, so nothing can
    // have been recorded yet.
    EXPECT_TRUE(seams.modal.empty()) << "the menu returns before the check runs";
    ASSERT_TRUE(seams.waitForModal());
    ASSERT_EQ(seams.modal.size(), 1u);
    EXPECT_EQ(seams.modal[0].title, L(QStringLiteral("检查更新")));
    EXPECT_EQ(seams.modal[0].text, L(QStringLiteral("检查更新")));
    EXPECT_EQ(seams.modal[0].informative, QStringLiteral("检查失败：服务器返回异常"));
    EXPECT_EQ(seams.modal[0].modality, Qt::ApplicationModal);

    seams.modal.clear();
    // The offered version equals the running one, so it counts as up to date and not as an update.
    seams.answer = ManifestAnswer{release(QStringLiteral(VELMORA_VERSION)), {}};
    AppDelegate::checkForUpdates();
    ASSERT_TRUE(seams.waitForModal());
    EXPECT_EQ(seams.modal[0].informative, QStringLiteral("已是最新版本（") + QStringLiteral(VELMORA_VERSION) + QStringLiteral("）"));

    // A build configured without addresses has none to ask.
    seams.modal.clear();
    // The answer still holds the release from the step before, so the failure reported below can
    // come only from the empty address list.
    checker().setBuiltInAddresses(QList<QUrl>{});
    AppDelegate::checkForUpdates();
    ASSERT_TRUE(seams.waitForModal());
    EXPECT_EQ(seams.modal[0].informative, QStringLiteral("检查失败：未配置更新地址"));
    EXPECT_EQ(anyAlert(), nullptr);
}

TEST_F(UpdatePromptTest, ManualCheckFindingANewerVersionOffersIt)
{
    seams.answer = ManifestAnswer{release(QStringLiteral("99.0")), {}};
    AppDelegate::checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([this] { return host->findChild<QMessageBox*>(QStringLiteral("updateAlert")); }, 5000));
    EXPECT_EQ(host->findChild<QMessageBox*>()->windowTitle(), Lf(QStringLiteral("Velmora %@ 可用"), QStringLiteral("99.0")));
    // A found release is told by the offer alone; a second, modal message would be recorded here.
    EXPECT_TRUE(seams.modal.empty());
}

class UpdateMenuTest : public ShellWindowTest {
protected:
    // Built with the fixture object, before SetUp, and destroyed after TearDown, so the seams are
    // in place for the whole life of the test's window.
    PromptSeams seams;
};

TEST_F(UpdateMenuTest, HelpMenuItemRunsTheManualCheck)
{
    QAction* item = nullptr;
    // The search is recursive, so it reaches actions inside the menus. The item's label ends in an
    // ellipsis, unlike the title of the result alert.
    for (QAction* action : window()->menuBar()->findChildren<QAction*>())
        if (action->text() == L(QStringLiteral("检查更新…")))
            item = action;
    ASSERT_NE(item, nullptr);
    seams.answer = ManifestAnswer{release(QStringLiteral("99.0")), {}};
    item->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window()->findChild<QMessageBox*>(QStringLiteral("updateAlert")); },
                                5000))
        << "the offer sits on the main window";
}

TEST_F(UpdateMenuTest, TheSettingsUpdateSectionRunsTheSameCheck)
{
    // The page is chosen before the window is shown, so that the section is there to be found.
    SettingsNav::shared().setPage(SettingsPage::general);
    app->showSettings();
    auto* section = app->settingsWindow()->findChild<UpdateSectionView*>();
    ASSERT_NE(section, nullptr) << "the General page holds the update section";
    seams.answer = ManifestAnswer{release(QStringLiteral("99.0")), {}};
    QTest::mouseClick(section->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return UpdateChecker::shared().manualResult().has_value(); }, 5000));
    // The result is set in the checker first; pending events are then run so that the label can
    // follow it.
    QCoreApplication::processEvents();
    EXPECT_EQ(section->resultLabel()->text(), QStringLiteral("发现新版本 99.0"));
    EXPECT_FALSE(section->resultLabel()->isHidden());
    app->settingsWindow()->close();
    // Withdraws the offer from the shared checker. This also stores 99.0 as skipped, which the
    // next PromptSeams clears with fresh preferences.
    UpdateChecker::shared().skipAvailableVersion();
}

// The whole road in a development run: the menu item, the process's own
// checker with its network source, a folder on a server on 127.0.0.1 named by
// QUENBY_UPDATE_BASE, and a key of the test's own named by QUENBY_UPDATE_KEY
// (taken only in a build made with the development key switch).
class UpdateMenuOverHttpTest : public ShellWindowTest {
protected:
    void SetUp() override
    {
        ShellWindowTest::SetUp();
        const QByteArray manifest =
            R"({"version": "99.1", "notes": "Faster cuts", "url": "https://example.com/velmora"})";
        server.serve(QStringLiteral("/u/latest.json"), manifest);
        // The signature covers the exact bytes served above, so any change to the manifest must go
        // through the same variable. The base64 text is served with a line end after it.
        server.serve(QStringLiteral("/u/latest.sig"), key.signBase64(manifest) + "\n");
        const char* names[] = {"QUENBY_DEV", "QUENBY_UPDATE_BASE", "QUENBY_UPDATE_KEY"};
        // Saved by index, so the names in TearDown must keep the same order.
        for (int i = 0; i < 3; ++i)
            saved[i] = qgetenv(names[i]);
        qputenv("QUENBY_DEV", "1");
        qputenv("QUENBY_UPDATE_BASE", server.url(QStringLiteral("/u")).toEncoded());
        qputenv("QUENBY_UPDATE_KEY", key.publicKeyBase64());
        PrefsStore::shared().setPrefs(Prefs{});
    }
    void TearDown() override
    {
        const char* names[] = {"QUENBY_DEV", "QUENBY_UPDATE_BASE", "QUENBY_UPDATE_KEY"};
        for (int i = 0; i < 3; ++i) {
            // A null value means that the variable was not set, so it is removed again; one that
            // was set, even to empty text, gets its old value back.
            if (saved[i].isNull())
                qunsetenv(names[i]);
            else
                qputenv(names[i], saved[i]);
        }
        // The test leaves 99.1 as the highest version seen and as skipped; in the shared store
        // both would reach later cases.
        PrefsStore::shared().setPrefs(Prefs{});
        ShellWindowTest::TearDown();
    }

    SigningKey key;
    StaticHttpServer server;
    QByteArray saved[3];
};

#if VELMORA_UPDATE_TEST_KEY_BUILD
TEST_F(UpdateMenuOverHttpTest, HelpMenuItemOffersTheServersSignedRelease)
{
    QAction* item = nullptr;
    for (QAction* action : window()->menuBar()->findChildren<QAction*>())
        if (action->text() == L(QStringLiteral("检查更新…")))
            item = action;
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window()->findChild<QMessageBox*>(QStringLiteral("updateAlert")); },
                                20000));
    QMessageBox* alert = window()->findChild<QMessageBox*>(QStringLiteral("updateAlert"));
    EXPECT_EQ(alert->text(), Lf(QStringLiteral("Velmora %@ 可用"), QStringLiteral("99.1")));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Faster cuts"));
    // Each file is asked for exactly once, the manifest before its signature.
    EXPECT_EQ(server.requests(), (QStringList{QStringLiteral("/u/latest.json"), QStringLiteral("/u/latest.sig")}));
    EXPECT_EQ(UpdateChecker::shared().manualResult(), QStringLiteral("发现新版本 99.1"));
    EXPECT_EQ(PrefsStore::shared().prefs().highestSeenVersion, QStringLiteral("99.1"));
    // Closes the alert without pressing a button, so the offer is still held by the checker and
    // has to be withdrawn separately.
    alert->reject();
    UpdateChecker::shared().skipAvailableVersion();
}
#endif

} // namespace
