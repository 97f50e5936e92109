/*
 * Follows a feedback message from typed keys and a click on send to the entry in the queue, first
 * with the page alone, then inside the settings window. The page hands its payload to an enqueue
 * function by way of the event loop and reports the outcome in a result line, so the tests turn
 * the loop before they look for a queued message. One rig puts a real queue behind the page and
 * can make its writes fail; the other fills the settings slot, to show that a draft outlives the
 * page widget. The slots and the language are shared by the whole process, so they are cleared or
 * set back at the end.
 */
#include "SettingsRig.h"
#include "ui/settings/FeedbackModel.h"
#include "ui/settings/SettingsSlots.h"
#include "ui/settings/FeedbackPage.h"

#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "support/Fixtures.h"
#include "support/WidgetPicture.h"
#include "ui/controls/OptionChip.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace {

// A page over a queue in a fresh folder whose writes the test can make fail.
struct PageRig {
    PageRig()
    {
        FeedbackPage::Setup setup;
        // Stands between the page and the queue. A simulated failure returns before the queue is
        // touched, so a refused message leaves no entry behind.
        setup.enqueue = [this](const FeedbackPayload& payload) {
            if (failWrites)
                return FeedbackQueue::Saved{false, QStringLiteral("disk full")};
            return queue.enqueue(payload);
        };
        // Also decides which of the two notes the page shows; the test of the note relies on this
        // false.
        setup.sendsAutomatically = [] { return false; };
        page = std::make_unique<FeedbackPage>(setup);
        page->resize(527, 480);
        page->show();
    }

    void type(QWidget* field, const QString& text) { QTest::keyClicks(field, text); }
    // The click only posts the write. Until the event loop has turned, the queue and the result
    // line are still as before, so checks belong after this call and not after a bare click.
    void press()
    {
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QCoreApplication::processEvents(); // the queued enqueue
        QCoreApplication::processEvents();
    }
    QString result() const { return page->resultLabel()->isVisibleTo(page.get()) ? page->resultLabel()->text() : "<none>"; }

    // Declared before the page and so destroyed after it: the page's enqueue function uses this
    // queue and may still have a write pending when the page goes. The folder is made once, when
    // the lambda is created, and each call then returns the same path.
    FeedbackQueue queue{FeedbackQueue::Setup{
        [file = testsupport::freshFolder("feedback-page") / "Velmora" / "feedback-queue.json"] { return file; }}};
    bool failWrites = false;
    std::unique_ptr<FeedbackPage> page;
};

} // namespace

TEST(FeedbackPage, ABlankDescriptionIsRefusedAndEverythingStays)
{
    PageRig rig;
    EXPECT_EQ(rig.result(), "<none>");
    rig.type(rig.page->titleField(), "t");
    rig.type(rig.page->bodyEditor(), "  ");
    // A line break counts as blank too. The refusal must not trim it, so the editor still holds
    // two blanks and the break afterwards.
    QTest::keyClick(rig.page->bodyEditor(), Qt::Key_Return);
    rig.type(rig.page->contactField(), "me");
    rig.press();
    EXPECT_EQ(rig.result(), "请写点内容再发送");
    EXPECT_EQ(rig.queue.pendingCount(), 0);
    EXPECT_EQ(rig.page->titleField()->text(), "t");
    EXPECT_EQ(rig.page->bodyEditor()->toPlainText(), "  \n");
    EXPECT_EQ(rig.page->contactField()->text(), "me");
}

TEST(FeedbackPage, AMessageIsQueuedAsTypedAndTheFormClearsButKeepsTheKind)
{
    PageRig rig;
    QTest::mouseClick(rig.page->kindChip("idea"), Qt::LeftButton);
    EXPECT_EQ(rig.page->model().formKind(), "idea");
    // Choosing one kind must deselect the others, so all three chips are checked and not just the
    // clicked one.
    for (const char* kind : {"bug", "idea", "other"})
        EXPECT_EQ(qobject_cast<OptionChip*>(rig.page->kindChip(kind))->isSelected(), QString(kind) == "idea") << kind;
    rig.type(rig.page->bodyEditor(), " hi ");
    rig.press();
    ASSERT_EQ(rig.queue.pendingCount(), 1);
    const FeedbackPayload sent = rig.queue.items()[0].payload;
    // An empty title is replaced by the placeholder 未命名反馈, while the description keeps the blanks
    // around it: " hi " is queued as it stands.
    EXPECT_EQ(sent, (FeedbackPayload{"idea", "未命名反馈", " hi ", "", "-", "Linux"}));
    EXPECT_EQ(rig.result(), "已收到，谢谢！");
    EXPECT_TRUE(rig.page->titleField()->text().isEmpty());
    EXPECT_TRUE(rig.page->bodyEditor()->toPlainText().isEmpty());
    EXPECT_EQ(rig.page->model().formKind(), "idea");

    // A title of blanks is sent as typed; an empty press after a success
    // replaces the thanks with the hint.
    rig.type(rig.page->titleField(), "   ");
    rig.type(rig.page->bodyEditor(), "again");
    rig.press();
    ASSERT_EQ(rig.queue.pendingCount(), 2);
    // Three blanks count as a title here, so the placeholder that the first message got is not
    // used.
    EXPECT_EQ(rig.queue.items()[1].payload.title, "   ");
    rig.press();
    EXPECT_EQ(rig.result(), "请写点内容再发送");
    EXPECT_EQ(rig.queue.pendingCount(), 2);
}

TEST(FeedbackPage, AFailedWriteShowsTheErrorAndKeepsTheFields)
{
    PageRig rig;
    rig.failWrites = true;
    rig.type(rig.page->titleField(), "t");
    rig.type(rig.page->bodyEditor(), "hi");
    rig.type(rig.page->contactField(), "me");
    rig.press();
    EXPECT_TRUE(rig.result().contains("disk full")) << rig.result().toStdString();
    EXPECT_NE(rig.result(), "已收到，谢谢！");
    EXPECT_EQ(rig.page->titleField()->text(), "t");
    EXPECT_EQ(rig.page->bodyEditor()->toPlainText(), "hi");
    EXPECT_EQ(rig.page->contactField()->text(), "me");

    // Once the queue can write again, the same press goes through.
    rig.failWrites = false;
    rig.press();
    EXPECT_EQ(rig.result(), "已收到，谢谢！");
    // One entry, not two: the failed press left nothing in the queue, and the kept fields let the
    // second press send the message without retyping.
    EXPECT_EQ(rig.queue.pendingCount(), 1);
}

TEST(FeedbackPage, AMessageSentJustBeforeThePageGoesIsStillQueued)
{
    PageRig rig;
    rig.type(rig.page->bodyEditor(), "hi");
    // A bare click instead of press(), whose turns of the event loop would finish the write before
    // the page is destroyed. Here the write is still pending when the page goes, and the message
    // must not be lost with it.
    QTest::mouseClick(rig.page->sendButton(), Qt::LeftButton);
    rig.page.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.queue.pendingCount(), 1);
}

TEST(FeedbackPage, TheNoteSaysWhetherMessagesLeaveThisComputer)
{
    EXPECT_EQ(FeedbackPage::noteText(true), "反馈会先保存在本机，联网后自动发送；不包含任何素材内容。");
    EXPECT_TRUE(FeedbackPage::noteText(false).contains("不会发送"));
    PageRig rig;
    // The page takes its wording from sendsAutomatically, which the rig answers with false.
    EXPECT_EQ(rig.page->noteLabel()->text(), FeedbackPage::noteText(false));
}

namespace {

// A settings window whose feedback slot is filled as the application fills it.
struct FeedbackWindowRig : SettingsRig {
    FeedbackWindowRig()
    {
        // Goes in before the navigation to Feedback, so that the window has something to build
        // that page with.
        SettingsSlots::shared().feedbackPage = [](QWidget* owner) { return FeedbackPage::forSettingsView(owner); };
        nav.setPage(SettingsPage::feedback);
        show();
    }
    // Empties every slot, not just this one, so that no later test finds a page factory left over
    // from here. The derived destructor runs first, while the window still exists.
    ~FeedbackWindowRig() { SettingsSlots::shared() = {}; }

    // Looked up anew on each call, because a theme switch or a change of page replaces the widget.
    // Null while the window shows a page of another type, so don't hold on to the result across a
    // settle().
    FeedbackPage* page() const { return qobject_cast<FeedbackPage*>(view->pageWidget()); }
};

} // namespace

TEST(FeedbackPage, InTheSettingsWindowADraftSurvivesRestylesOtherPagesAndReopening)
{
    FeedbackWindowRig rig;
    ASSERT_NE(rig.page(), nullptr);
    EXPECT_EQ(rig.page()->sendButton()->x(), 0) << "no result line yet: the button still keeps to the leading edge";
    QTest::mouseClick(rig.page()->kindChip("other"), Qt::LeftButton);
    QTest::keyClicks(rig.page()->titleField(), "draft");
    QTest::keyClicks(rig.page()->bodyEditor(), "words");
    QTest::keyClicks(rig.page()->contactField(), "me");
    // ASSERT_NE leaves only this lambda, not the test. The text passed in names the step after
    // which the draft was lost.
    const auto expectDraft = [&rig](const char* after) {
        ASSERT_NE(rig.page(), nullptr) << after;
        EXPECT_EQ(rig.page()->titleField()->text(), "draft") << after;
        EXPECT_EQ(rig.page()->bodyEditor()->toPlainText(), "words") << after;
        EXPECT_EQ(rig.page()->contactField()->text(), "me") << after;
        EXPECT_EQ(rig.page()->model().formKind(), "other") << after;
    };

    // A theme switch rebuilds the page around the same form.
    FeedbackPage* before = rig.page();
    rig.theme.setId(ThemeID::graphite);
    rig.settle();
    // Makes sure the page really was rebuilt; otherwise finding the draft again would prove
    // nothing.
    EXPECT_NE(rig.page(), before);
    expectDraft("a theme switch");

    // Another page and back: the draft stays, only the line about the last
    // press (here the hint of a refused one) goes.
    rig.page()->model().setFormBody(" ");
    // The single blank set on the model makes this press a refusal, so nothing is queued. The hint
    // is there at once, without a turn of the event loop, and the words go back in before the page
    // is left.
    QTest::mouseClick(rig.page()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(rig.page()->resultLabel()->isVisibleTo(rig.page()));
    rig.page()->model().setFormBody("words");
    rig.nav.setPage(SettingsPage::about);
    rig.settle();
    rig.nav.setPage(SettingsPage::feedback);
    rig.settle();
    expectDraft("another page");
    EXPECT_FALSE(rig.page()->resultLabel()->isVisibleTo(rig.page()));

    // The window closed on another page and opened again.
    rig.nav.setPage(SettingsPage::general);
    rig.settle();
    rig.view->hide();
    // The window is hidden at this point, so the page is left as a pending request that showing
    // the window takes up.
    rig.nav.setPending(SettingsPage::feedback);
    rig.view->show();
    rig.settle();
    expectDraft("closing and reopening");

    // A form the user emptied by hand starts fresh after a leave.
    rig.page()->model().setFormTitle({});
    rig.page()->model().setFormBody({});
    rig.page()->model().setFormContact({});
    rig.nav.setPage(SettingsPage::about);
    rig.settle();
    rig.nav.setPage(SettingsPage::feedback);
    rig.settle();
    ASSERT_NE(rig.page(), nullptr);
    // The kind was still "other" when the three texts were emptied. Its return to "bug" is what
    // shows that the form started afresh and was not merely kept empty.
    EXPECT_EQ(rig.page()->model().formKind(), "bug");
    rig.theme.setId(ThemeID::warm);
}

// A write error names a folder, which may be long and has no blanks to
// break at: the line wraps inside the 720-point window, in both languages.
TEST(FeedbackPage, ALongWriteErrorWrapsInsideTheWindow)
{
    const QString folder = QStringLiteral("/home/someone/.local/share/Velmora/"
                                          "AFolderNameLongEnoughToNeedMoreThanOneLineOnItsOwnWithNoPlaceToBreakAtAllAnywhereInIt");
    // Fills the slot with a page whose every write fails, in place of the one the application
    // would build. The folder is captured by value, so the functions hold their own copy of the
    // text.
    SettingsSlots::shared().feedbackPage = [folder](QWidget* owner) {
        FeedbackPage::Setup setup;
        setup.enqueue = [folder](const FeedbackPayload&) {
            return FeedbackQueue::Saved{false, "the private data folder " + folder + " cannot be used"};
        };
        setup.sendsAutomatically = [] { return false; };
        return new FeedbackPage(setup, owner);
    };
    Loc& loc = Loc::shared();
    // Raised before the first change of language and lowered only after the last one, the return
    // to the old language, so that it covers them all. Keep that order when adding a step.
    loc.suppressSideEffects = true;
    const AppLang languageBefore = loc.lang();
    for (const AppLang language : {AppLang::zh, AppLang::en}) {
        loc.setLang(language);
        // A new window for each language, built after the switch, so that its texts and its layout
        // start out in that language.
        SettingsRig rig;
        rig.nav.setPage(SettingsPage::feedback);
        rig.show();
        auto* page = qobject_cast<FeedbackPage*>(rig.view->pageWidget());
        ASSERT_NE(page, nullptr);
        QTest::keyClicks(page->bodyEditor(), "hi");
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        // The queued write, then the layouts up to the scroll area.
        for (int turn = 0; turn < 4; ++turn)
            rig.settle();
        QLabel* line = page->resultLabel();
        // The page may put words of its own before the error, so only the end is compared. It also
        // has to be complete: a shortened text would lose the last words.
        ASSERT_TRUE(line->text().endsWith(folder + " cannot be used")) << line->text().toStdString();

        const QWidget* viewport = rig.view->pageArea()->viewport();
        // A word that cannot break could push the page's minimum width up and make it wider than
        // the area that shows it. The line might then wrap correctly and still be cut off.
        EXPECT_LE(rig.view->pageArea()->widget()->width(), viewport->width()) << "the page grew past the window";
        const QRect shown(line->mapTo(viewport, QPoint(0, 0)), line->size());
        // right() is the last pixel inside the rectangle, and 22 pixels are kept as margin: in a
        // viewport 700 wide, the line may reach 678 at most.
        EXPECT_LE(shown.right(), viewport->width() - 22) << "the line runs into the right margin";
        EXPECT_GE(line->height(), 3 * line->fontMetrics().height()) << "the whole text shows, over several lines";
        EXPECT_EQ(page->sendButton()->x(), 0) << "the button keeps to the leading edge";
        const QWidget* holder = rig.view->pageArea()->widget();
        // Wrapped text needs more height the narrower it gets. The holder must be at least as high
        // as it asks to be at its present width, or the rows would be pressed together instead of
        // scrolling.
        EXPECT_GE(holder->height(), holder->heightForWidth(holder->width())) << "the form scrolls, never squeezed";

        QPalette ground = rig.view->palette();
        // The grabbed view fills its background from the palette, so the theme's ground is put
        // there for the kept picture.
        ground.setColor(QPalette::Window, T::bg());
        rig.view->setPalette(ground);
        testsupport::keepPicture(rig.view->grab().toImage(),
                                 QStringLiteral("feedback-long-error-%1").arg(language == AppLang::en ? "en" : "zh"));
    }
    loc.setLang(languageBefore);
    loc.suppressSideEffects = false;
    // The windows are gone by now, each having ended with its turn of the loop, so nothing still
    // needs the slot.
    SettingsSlots::shared() = {};
}

// The settings window on its Feedback page, in two themes and both
// languages. Set VELMORA_SHOT_DIR to keep the pictures for a look.
TEST(FeedbackPage, Pictures)
{
    Loc& loc = Loc::shared();
    loc.suppressSideEffects = true;
    const AppLang languageBefore = loc.lang();
    for (const AppLang language : {AppLang::zh, AppLang::en}) {
        loc.setLang(language);
        for (const ThemeID theme : {ThemeID::warm, ThemeID::midnight}) {
            FeedbackWindowRig rig;
            rig.theme.setId(theme);
            // The switch of theme may rebuild the page. The pointer is therefore fetched below,
            // after settling, and not before.
            rig.settle();
            // The application gives its windows the theme's ground; this
            // bare view gets it here.
            QPalette ground = rig.view->palette();
            ground.setColor(QPalette::Window, T::bg());
            rig.view->setPalette(ground);
            FeedbackPage* page = rig.page();
            ASSERT_NE(page, nullptr);
            QTest::mouseClick(page->kindChip("idea"), Qt::LeftButton);
            QTest::keyClicks(page->contactField(), "me@example.org");
            QTest::mouseClick(page->sendButton(), Qt::LeftButton); // empty description: the hint shows
            QCoreApplication::processEvents();

            // A fixed format without transparency, so that the colours read below are plain red,
            // green and blue values.
            const QImage picture = rig.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(page->sendButton()->x(), 0) << "the send button keeps to the leading edge";
            // The send button wears the theme's gold gradient.
            const QRect send(page->sendButton()->mapTo(rig.view.get(), QPoint(0, 0)), page->sendButton()->size());
            // Taken 5 pixels inside the left edge at half height, to stay clear of the border and
            // the label. The button's widget coordinates serve as picture coordinates, which fits
            // as long as the device pixel ratio is 1.
            const QColor fill = picture.pixelColor(send.left() + 5, send.center().y());
            const QColor high = T::goldHi();
            const QColor mid = T::goldMid();
            // Anywhere between the two gradient colours will do, channel by channel, since the
            // sample's place along the gradient is not fixed. Either end may be the larger, hence
            // min and max: for ends of 200 and 180, values from 172 to 208 pass.
            for (const auto& [got, a, b] : {std::tuple{fill.red(), high.red(), mid.red()},
                                           std::tuple{fill.green(), high.green(), mid.green()},
                                           std::tuple{fill.blue(), high.blue(), mid.blue()}}) {
                EXPECT_GE(got, std::min(a, b) - 8) << fill.name().toStdString();
                EXPECT_LE(got, std::max(a, b) + 8) << fill.name().toStdString();
            }
            testsupport::keepPicture(picture, QStringLiteral("feedback-%1-%2")
                                                  .arg(theme.rawValue(), language == AppLang::en ? "en" : "zh"));
        }
    }
    // The language goes back while side effects are still suppressed; the flag is lowered
    // afterwards.
    loc.setLang(languageBefore);
    loc.suppressSideEffects = false;
}
