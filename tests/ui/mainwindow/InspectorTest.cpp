// The inspector and the status footer over a real model: buttons, menus,
// progress and cancel, recent exports; whole exports of generated clips.
#include "ui/mainwindow/Inspector.h"

#include "../../model/ModelTestSupport.h"

#include "engine/ExportControl.h"
#include "model/AppState.h"
#include "model/DataFolder.h"
#include "model/ExportEngine.h"
#include "model/MediaAssets.h"
#include "system/Scheduler.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"
#include "support/Fixtures.h"
#include "ui/mainwindow/ExportProgress.h"
#include "ui/controls/GhostWideButton.h"
#include "ui/mainwindow/InspectorMenus.h"
#include "ui/controls/PillMenu.h"
#include "ui/mainwindow/RecentExportsList.h"
#include "ui/mainwindow/StatusFooter.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QScrollBar>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>
#include <QHelpEvent>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

QString q(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// The inspector column as the main window builds it: the body over the
// footer, 260 points wide, shown offscreen.
class InspectorTest : public ::testing::Test {
protected:
    // The preferences are one object for the whole process, so what an earlier test stored would
    // show in the pills here. They are put back before the model and the widgets are built. Just
    // these three are reset: a test that depends on the concurrency or the verification sets them
    // itself.
    void SetUp() override
    {
        PrefsStore::shared().update([](Prefs& prefs) {
            prefs.outputMode = QStringLiteral("source");
            prefs.outputFolder.clear();
            prefs.nameTemplate = QStringLiteral("{原名}");
        });
        state = std::make_unique<AppState>(scheduler);
        window = std::make_unique<QWidget>();
        window->resize(260, 560);
        inspector = new Inspector(*state, window.get());
        inspector->setGeometry(0, 0, 260, 480);
        footer = new StatusFooter(*state, window.get());
        footer->setGeometry(0, 480, 260, footer->sizeHint().height());
        // Paths that a click on a recent row asks to reveal are collected here, so a test can
        // compare them.
        inspector->revealFile = [this](const QString& path) { revealed.append(path); };
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The order matters: the inspector and the footer were built on a reference to the state, so
    // the window that owns them goes first.
    void TearDown() override
    {
        window.reset();
        state.reset();
    }

    // Runs the queued redraws.
    void settle() { QCoreApplication::processEvents(); }

    template <typename Predicate>
    bool pumpUntil(Predicate done, int timeoutMs)
    {
        // Runs the event loop in slices of about 10 ms until the condition holds or the time is
        // up. The condition is asked once more at the end, so one that came true in the last slice
        // still counts.
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    // Appends `count` ten-second sources to those already there and selects the first new one.
    // `count` must be at least 1, since the first id is read without a check. The widgets are up
    // to date on return.
    QList<QUuid> addSources(int count)
    {
        QList<SourceItem> items;
        QList<QUuid> ids;
        for (int i = 0; i < count; ++i) {
            items.append(modeltest::makeItem("c" + QString::number(i) + ".mp4", 10));
            ids.append(items.last().id());
        }
        state->setSources(state->sources() + items);
        state->select(ids.first(), false, false, {});
        settle();
        return ids;
    }

    // True if the import reported its end within a minute. wait() counts signals that arrive while
    // it runs, so this relies on importFinished coming from the event loop after importURLs has
    // returned.
    bool importClip(const QString& path)
    {
        QSignalSpy finished(state.get(), &AppState::importFinished);
        state->importURLs({path});
        return finished.wait(60'000);
    }

    // Members are destroyed in reverse order, so the scheduler outlives the state built on it.
    ManualScheduler scheduler;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    // Owned by the window, like the footer: both pointers dangle once TearDown has reset it.
    Inspector* inspector = nullptr;
    StatusFooter* footer = nullptr;
    QStringList revealed;
};

TEST_F(InspectorTest, WithNoSourcesBothExportButtonsAreDisabledAndDimmed)
{
    EXPECT_EQ(inspector->exportButton()->text(), L("导出当前片段"));
    EXPECT_EQ(inspector->exportAllButton()->text(), Lf("导出全部（%d）", 0));
    // The two buttons are of different types; the casts let one loop check both.
    for (QWidget* button : {static_cast<QWidget*>(inspector->exportButton()), static_cast<QWidget*>(inspector->exportAllButton())}) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_DOUBLE_EQ(Inspector::drawnOpacity(button), 0.45);
    }
    EXPECT_TRUE(inspector->recentPlaceholder()->isVisible());
    EXPECT_EQ(inspector->recentPlaceholder()->text(), L("导出的文件会出现在这里"));
    EXPECT_FALSE(inspector->recentList()->isVisible());
    EXPECT_FALSE(inspector->progressView()->isVisible());
    EXPECT_FALSE(inspector->cancelButton()->isVisible());
    EXPECT_EQ(footer->summaryText(), L("未选择"));
    EXPECT_EQ(footer->totalText(), "00:00");
    EXPECT_EQ(footer->dotColour(), T::teal());
}

TEST_F(InspectorTest, ExportButtonFollowsTheSelectionSize)
{
    const QList<QUuid> ids = addSources(3);
    EXPECT_EQ(inspector->exportButton()->text(), L("导出当前片段"));
    EXPECT_TRUE(inspector->exportButton()->isEnabled());
    EXPECT_DOUBLE_EQ(Inspector::drawnOpacity(inspector->exportButton()), 1.0);
    EXPECT_EQ(inspector->exportAllButton()->text(), Lf("导出全部（%d）", 3));
    EXPECT_TRUE(inspector->exportAllButton()->isEnabled());

    // Three sources of ten seconds each give the 00:30 in the footer.
    state->setSelection({ids[0], ids[1], ids[2]});
    settle();
    EXPECT_EQ(inspector->exportButton()->text(), Lf("导出选中片段（%d）", 3));
    EXPECT_TRUE(inspector->exportButton()->isEnabled());
    EXPECT_EQ(footer->summaryText(), Lf("已选 %d 条 · 合计 %@", 3, QStringLiteral("00:30")));

    // Back at a single selection the button drops the count, whichever source it is.
    state->setSelection({ids[1]});
    settle();
    EXPECT_EQ(inspector->exportButton()->text(), L("导出当前片段"));
}

TEST_F(InspectorTest, NamingMenuMarksTheTemplateAndStoresTheChoice)
{
    EXPECT_EQ(inspector->namingPill()->value(), L("原名"));
    QStringList shown;
    // The inspector hands its finished menu to this hook. The marks are read before an entry is
    // triggered, so `shown` holds the state in which the menu opened and not the new choice.
    inspector->popUp = [&](QMenu& menu) {
        QStringList checked;
        for (QAction* item : menu.actions())
            if (item->isChecked())
                checked.append(item->text());
        shown = checked;
        // Choose "序号".
        for (QAction* item : menu.actions())
            if (item->data().toString() == "{序号}")
                item->trigger();
    };
    inspector->showNamingMenu();
    EXPECT_EQ(shown, QStringList{L("原名")});
    // The preference is written as soon as the entry is triggered; the pill follows with the
    // queued refresh, hence the settle before it is read.
    EXPECT_EQ(PrefsStore::shared().prefs().nameTemplate, "{序号}");
    settle();
    EXPECT_EQ(inspector->namingPill()->value(), L("序号"));

    // A combined template: "自定义" and no item checked.
    PrefsStore::shared().update([](Prefs& prefs) { prefs.nameTemplate = "{原名}{序号}"; });
    settle();
    EXPECT_EQ(inspector->namingPill()->value(), L("自定义"));
    inspector->popUp = [&](QMenu& menu) {
        QStringList titles;
        int checked = 0;
        for (QAction* item : menu.actions()) {
            titles.append(item->isSeparator() ? "-" : item->text());
            checked += item->isChecked() ? 1 : 0;
        }
        // The four single placeholders come first, then the separator and the entry that leads to
        // the settings.
        EXPECT_EQ(titles, (QStringList{L("原名"), L("序号"), L("时长"), L("日期"), "-", L("更多命名选项…")}));
        EXPECT_EQ(checked, 0);
    };
    inspector->showNamingMenu();

    // An item whose data is not a text changes nothing.
    QAction odd;
    // QVariant would convert the number to the text "42", so the type has to be checked: a plain
    // conversion would store "42" as the template.
    odd.setData(42);
    inspector->menus().setTemplate(&odd);
    EXPECT_EQ(PrefsStore::shared().prefs().nameTemplate, "{原名}{序号}");

    int opened = 0;
    inspector->menus().openSettingsGeneral = [&] { ++opened; };
    // The last entry is the one for more naming options. It must call the settings hook once.
    inspector->popUp = [](QMenu& menu) { menu.actions().last()->trigger(); };
    inspector->showNamingMenu();
    EXPECT_EQ(opened, 1);
}

TEST_F(InspectorTest, DestinationMenuChoosesAFolderOrTheSourceFolder)
{
    EXPECT_EQ(inspector->destinationPill()->value(), L("原文件同目录"));
    std::optional<QString> answer; // the user cancels first
    // Captures `answer` by reference, so assigning to it later changes what the next call returns.
    // An empty optional stands for a cancelled dialog.
    inspector->menus().chooseFolderPanel = [&] { return answer; };
    auto pick = [this](int index, bool* sourceChecked = nullptr) {
        // The hook stays in the inspector after `pick` has returned, so it takes the index and the
        // pointer by value; a reference to either would dangle.
        inspector->popUp = [index, sourceChecked](QMenu& menu) {
            if (sourceChecked)
                *sourceChecked = menu.actions().first()->isChecked();
            menu.actions().at(index)->trigger();
        };
        inspector->showDestinationMenu();
        settle();
    };
    bool sourceChecked = false;
    // Entry 1 opens the folder chooser, which answers with nothing: the mode must stay "source".
    pick(1, &sourceChecked);
    EXPECT_TRUE(sourceChecked);
    EXPECT_EQ(PrefsStore::shared().prefs().outputMode, "source");

    answer = QStringLiteral("/media/disk/Cuts");
    const QStringList recentBefore = PrefsStore::shared().prefs().recentFolders;
    pick(1);
    EXPECT_EQ(PrefsStore::shared().prefs().outputMode, "folder");
    EXPECT_EQ(PrefsStore::shared().prefs().outputFolder, "/media/disk/Cuts");
    // The recent folders are those chosen in the settings; the settings'
    // chooser shows this one in a row of its own.
    EXPECT_EQ(PrefsStore::shared().prefs().recentFolders, recentBefore);
    EXPECT_EQ(inspector->destinationPill()->value(), "Cuts");

    // Entry 0 is the source folder. Its mark is read before the trigger, while the mode is still
    // "folder", so it must be off.
    pick(0, &sourceChecked);
    EXPECT_FALSE(sourceChecked);
    EXPECT_EQ(PrefsStore::shared().prefs().outputMode, "source");
    EXPECT_EQ(PrefsStore::shared().prefs().outputFolder, "/media/disk/Cuts"); // kept
    EXPECT_EQ(inspector->destinationPill()->value(), L("原文件同目录"));
}

TEST_F(InspectorTest, AnImportShowsNoExportProgressNorCancel)
{
    // An import makes the state busy without an export running. The footer's dot follows the busy
    // state, while the progress bar and the cancel button follow the export.
    state->beginImport();
    settle();
    EXPECT_TRUE(state->isBusy());
    EXPECT_FALSE(inspector->progressView()->isVisible());
    EXPECT_FALSE(inspector->cancelButton()->isVisible());
    EXPECT_EQ(footer->dotColour(), T::gold());
    state->endImport();
    settle();
    EXPECT_EQ(footer->dotColour(), T::teal());
}

TEST_F(InspectorTest, ProgressShowsTheBatchCounts)
{
    // No export runs here: the view takes its numbers from the two counts in the state, 3 / 4
    // being 0.75 of the bar's width.
    state->setExportTotal(4);
    state->setExportDone(3);
    settle();
    ExportProgressView* progress = inspector->progressView();
    EXPECT_DOUBLE_EQ(progress->fraction(), 0.75);
    EXPECT_EQ(progress->counterText(), "3/4");
    EXPECT_NEAR(progress->fillRect().width(), progress->barRect().width() * 0.75, 0.01);
    EXPECT_DOUBLE_EQ(progress->barRect().height(), 3);

    // Both counts are changed before the redraw, so the view goes from 3/4 straight to 0/0.
    state->setExportTotal(0);
    state->setExportDone(0);
    settle();
    // An empty bar still shows the least fill of 4.
    EXPECT_DOUBLE_EQ(progress->fillRect().width(), 4);
    EXPECT_EQ(progress->counterText(), "0/0");
}

TEST_F(InspectorTest, RecentRowsMarkOnlyVerifiedSuccesses)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The two flags say whether the verification agreed and whether the export succeeded.
    // "differs" fails the first and "failed" the second, so each is tested with the other one
    // true.
    QList<ExportRecord> records{
        ExportRecord("good.mp4", "/out/good.mp4", 1'500'000, true, true, now),
        ExportRecord("differs.mp4", "/out/differs.mp4", 2'000, false, true, now),
        ExportRecord("failed.mp4", "/out/failed.mp4", 0, true, false, now),
    };
    state->setRecentExports(records);
    settle();
    const QList<RecentExportRow*> rows = inspector->recentList()->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(inspector->recentPlaceholder()->isVisible());
    EXPECT_TRUE(inspector->recentList()->isVisible());
    EXPECT_EQ(rows[0]->symbolName(), "checkmark.circle");
    EXPECT_EQ(rows[0]->symbolColour(), T::teal());
    // Sizes count in powers of ten: 1,500,000 bytes are 1.5 MB.
    EXPECT_EQ(rows[0]->sizeText(), "1.5 MB");
    // One false flag of either kind is enough for the warning sign.
    for (int i : {1, 2}) {
        EXPECT_EQ(rows[i]->symbolName(), "exclamationmark.triangle") << i;
        EXPECT_EQ(rows[i]->symbolColour(), T::gold()) << i;
    }
    // A failed row still shows its path.
    QTest::mouseClick(rows[2], Qt::LeftButton);
    EXPECT_EQ(revealed, QStringList{"/out/failed.mp4"});

    // Never more than 100 rows.
    QList<ExportRecord> many;
    for (int i = 0; i < 130; ++i)
        many.append(ExportRecord(QString::number(i) + ".mp4", "/out/x.mp4", 1, true, true, now));
    state->setRecentExports(many);
    settle();
    EXPECT_EQ(inspector->recentList()->rows().size(), 100);

    // The list scrolls by wheel although its scroll bars are hidden.
    RecentExportsList* list = inspector->recentList();
    // The scroll range exists only after the rows have been laid out, which can take more than one
    // round of events.
    ASSERT_TRUE(pumpUntil([&] { return list->verticalScrollBar()->maximum() > 0; }, 2000));
    const QPointF at(40, 40);
    // An angle of −120 is one notch of a usual wheel towards the user, which scrolls down. The
    // event goes to the viewport, where a scroll area receives its wheel events.
    QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(0, -120), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list->viewport(), &wheel);
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
}

// What a tooltip shows: Qt renders a text it guesses to be rich as markup.
QString shownToolTip(const QString& tip)
{
    // The same guess that the tooltip itself makes, so a text taken for plain here is also shown
    // as it stands.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    // An escaped text may hold no-break spaces to keep its spacing; they are turned back so that
    // it can be compared with the status.
    return document.toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
}

TEST_F(InspectorTest, StatusTextIsCutInTheMiddleWithTheWholeTextAsTooltip)
{
    // 200 letters cannot fit a footer 260 wide, so the middle has to go while both ends stay
    // readable.
    const QString longText = QString("导出完成 · ") + QString(200, QChar('x')) + " · end";
    state->setStatus(longText);
    settle();
    EXPECT_EQ(footer->statusText(), longText);
    const QString shown = footer->shownStatusText();
    EXPECT_LT(shown.size(), longText.size());
    EXPECT_TRUE(shown.startsWith("导出")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("end")) << shown.toStdString();
    const QPoint over = footer->statusTextRect().center().toPoint();
    // A tooltip request at the middle of the status text, as Qt sends one when the pointer rests
    // there. The same event is sent again below for the second status.
    QHelpEvent help(QEvent::ToolTip, over, footer->mapToGlobal(over));
    QCoreApplication::sendEvent(footer, &help);
    EXPECT_EQ(shownToolTip(QToolTip::text()), longText);

    // A status that carries a file name is shown as written, never as markup.
    const QString markup = QStringLiteral("已移除 · <font size=7 color=red>x<img src=a.png>.mp4 · 剩 0 条");
    state->setStatus(markup);
    settle();
    QCoreApplication::sendEvent(footer, &help);
    // Read as markup the tag would vanish from the text, so getting the whole status back shows
    // that the footer escaped it.
    EXPECT_EQ(shownToolTip(QToolTip::text()), markup);
}

// When the last project does not open, the autosave file comes back and
// the note heads the status line alone: a name too long for the column is
// cut within itself, between the words that say what it is and the reason
// that ends the line, never cut out of it; a short one shows whole.
TEST_F(InspectorTest, TheLastProjectThatDidNotOpenIsNamedInView)
{
    const std::filesystem::path home = testsupport::freshFolder("inspector-restore");
    // Points the data folder into this test's own directory, where the autosave file is written
    // below.
    modeltest::ScopedEnv data("TARNELL_HOME", (home / "data").string());
    const std::filesystem::path clip = home / "a.mp4";
    std::filesystem::copy_file(testsupport::fixture("h264_aac.mp4"), clip);
    // The long name has to come last: the check after the loop looks at the status line that the
    // final round leaves.
    for (const QString name : {QStringLiteral("trip.velmora"), QStringLiteral("the project of the long trip.velmora")}) {
        SCOPED_TRACE(name.toStdString());
        // Each round starts with a data folder that holds nothing from the one before.
        std::filesystem::remove_all(home / "data");
        std::filesystem::create_directories(home / "data");
        // The stream is a temporary, so the file is complete and closed at the end of the
        // statement, before the restore reads it. It names one source with one segment, from 0 to
        // 1.
        std::ofstream(home / "data" / "autosave.velmora")
            << R"({"sources": [{"path": ")" << clip.string() << R"(", "segments": [[0, 1]]}], "version": 1})";
        // A false result means that the path was stored. No project is ever created there, which
        // is why the reason in the status is that the file does not exist.
        ASSERT_FALSE(datafolder::rememberLastProject(home / "projects" / name.toStdString()));
        state->clearSources();
        QSignalSpy finished(state.get(), &AppState::importFinished);
        state->restoreOnLaunch();
        ASSERT_TRUE(finished.wait(60'000));
        settle();
        const QString status = Lf(QStringLiteral("无法打开上次的项目 %@：%@"), name, L(QStringLiteral("文件不存在")));
        ASSERT_EQ(state->status(), status);
        // Splits the status around the name: `intro` is what stands before it and `reason` what
        // follows. A cut must leave both whole.
        const QString intro = status.left(status.indexOf(name));
        const QString reason = status.mid(intro.size() + name.size());
        const QString shown = footer->shownStatusText();
        // A status shown in full has nothing to check for a cut.
        if (shown == status)
            continue;
        // At least the first and the last letter of the name must remain, which proves that the
        // cut lies within it.
        EXPECT_TRUE(shown.startsWith(intro + name.left(1))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(name.right(1) + reason)) << shown.toStdString();
    }
    EXPECT_NE(footer->shownStatusText(), state->status()) << "the long name is cut";
}

// The lowest row of the picture, between `top` and `bottom`, that has ink
// brighter than the black ground within [left, right).
int lowestInk(const QImage& image, int left, int right, int top, int bottom)
{
    // `bottom` and `right` are exclusive, and `bottom` is held to the height of the image.
    // Scanning upwards makes the first hit the lowest; −1 means that there is no ink.
    for (int y = std::min(bottom, image.height()) - 1; y >= top; --y)
        for (int x = left; x < right; ++x)
            if (qGray(image.pixel(x, y)) > 40)
                return y;
    return -1;
}

// An underscore of a file name in the status line hangs below the font's
// descent in some fonts; the line shows it whole.
TEST_F(InspectorTest, TheStatusLineKeepsTheUnderscoresOfANameWhole)
{
    const QString text = QStringLiteral("已移除 · clip_01_final_.mp4");
    state->setStatus(text);
    settle();
    QImage shot(footer->size(), QImage::Format_RGB32);
    shot.fill(Qt::black);
    // DrawChildren alone leaves out the window background, so the ground stays black and whatever
    // is brighter than the threshold is ink.
    footer->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);

    // The same words drawn with nothing cut, at the same place.
    QImage whole(footer->size(), QImage::Format_RGB32);
    whole.fill(Qt::black);
    {
        // The block ends the painter before the image is read.
        QPainter painter(&whole);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(T::font(9.5));
        painter.setPen(T::text3());
        // Without clipping the descenders may leave the rectangle. The text is the one the footer
        // shows, cut or not, so both pictures hold the same words.
        painter.drawText(footer->statusTextRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                         footer->shownStatusText());
    }
    const QRectF row = footer->statusTextRect();
    const int left = int(row.left());
    const int right = int(row.right());
    const int top = int(row.top());
    const int bottom = int(row.bottom()) + 4; // the gap above the summary row
    // If the footer cut off the underscores, its lowest ink would lie higher than in the free
    // drawing.
    EXPECT_EQ(lowestInk(shot, left, right, top, bottom), lowestInk(whole, left, right, top, bottom));
}

// One selected source is described by itself, even while another is the
// current one; its size is read from the disk once, not at every refresh.
TEST_F(InspectorTest, TheSummaryDescribesTheSelectedSourceAndReadsItsSizeOnce)
{
    SourceItem current = modeltest::makeItem("current.mp4", 75.4);
    SourceItem selected = modeltest::makeItem("selected.mp4", 30);
    state->setSources({current, selected});
    // The current source and the selected one differ on purpose: a summary taken from the current
    // one would read 01:15 and 2 KB.
    state->setPrimaryID(current.id());
    state->setSelection({selected.id()});
    QStringList asked;
    // Stands in for reading the disk and notes each path it is asked for.
    footer->readFileSize = [&asked](const QString& path) {
        asked << path;
        return path.endsWith("selected.mp4") ? QStringLiteral("40 KB") : QStringLiteral("2 KB");
    };
    footer->refreshNow();
    EXPECT_EQ(footer->summaryText(), Lf("已选 1 条 · %@ · %@", QStringLiteral("00:30"), QStringLiteral("40 KB")));
    // Every new status makes the footer refresh, which gives it three more chances to read the
    // size again.
    for (int i = 0; i < 3; ++i) {
        state->setStatus(QStringLiteral("s%1").arg(i));
        settle();
    }
    // One entry proves two things: the size was read once over four refreshes, and never for the
    // current source.
    EXPECT_EQ(asked, QStringList{selected.url()});
}

TEST_F(InspectorTest, ExportButtonWritesTheClipAndListsIt)
{
    const QString folder = q(testsupport::freshFolder("src"));
    const QString out = q(testsupport::freshFolder("out"));
    const QString clip = folder + "/clip.mp4";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(testsupport::fixture("h264_aac.mp4")), clip));
    // Verification is on because the check mark asserted below is given to verified successes
    // alone.
    PrefsStore::shared().update([&](Prefs& prefs) {
        prefs.outputMode = "folder";
        prefs.outputFolder = out;
        prefs.concurrency = 1;
        prefs.verifyAfterExport = true;
    });
    ASSERT_TRUE(importClip(clip));
    settle();
    ASSERT_EQ(state->sources().size(), 1);
    ASSERT_TRUE(inspector->exportButton()->isEnabled());

    QTest::mouseClick(inspector->exportButton(), Qt::LeftButton);
    // The batch starts at the press; the footer's dot turns gold.
    EXPECT_TRUE(state->isExporting());
    // Refreshed directly and not through settle(), which would run the event loop and could let
    // the batch move on before these checks.
    footer->refreshNow();
    inspector->refreshNow();
    EXPECT_EQ(footer->dotColour(), T::gold());
    EXPECT_TRUE(inspector->progressView()->isVisible());
    EXPECT_TRUE(inspector->cancelButton()->isVisible());

    // Waits for both, since the row may be listed before the batch has ended, and the checks below
    // need the idle state.
    ASSERT_TRUE(pumpUntil([&] { return !inspector->recentList()->rows().isEmpty() && !state->isExporting(); }, 20'000));
    settle();
    const RecentExportRow* row = inspector->recentList()->rows().first();
    EXPECT_EQ(row->symbolName(), "checkmark.circle");
    EXPECT_EQ(row->record().name, "clip.mp4");
    EXPECT_TRUE(QFileInfo::exists(out + "/clip.mp4"));
    // The row must show the size of the file really written, and the next check rules out that
    // both sides read as empty.
    EXPECT_EQ(row->sizeText(), MediaAssets::fileSizeText(out + "/clip.mp4"));
    EXPECT_NE(row->sizeText(), "0 bytes");
    EXPECT_EQ(footer->dotColour(), T::teal());
    EXPECT_FALSE(inspector->progressView()->isVisible());
    EXPECT_FALSE(inspector->cancelButton()->isVisible());
}

TEST_F(InspectorTest, CancelStopsABatchOfLongSegmentsAtOnce)
{
    const QString folder = q(testsupport::freshFolder("src"));
    const QString out = q(testsupport::freshFolder("out"));
    const QString clip = folder + "/long.mp4";
    // A hard link: the hour-long clip is not copied.
    const std::string longClip = testsupport::fixture("long.mp4");
    // A hard link fails across file systems, for one; then the clip is copied after all.
    if (::link(longClip.c_str(), clip.toStdString().c_str()) != 0) {
        ASSERT_TRUE(QFile::copy(QString::fromStdString(longClip), clip));
    }
    PrefsStore::shared().update([&](Prefs& prefs) {
        prefs.outputMode = "folder";
        prefs.outputFolder = out;
        // With one job at a time the count of trims tells exactly how far the batch got.
        prefs.concurrency = 1;
        prefs.verifyAfterExport = false;
    });
    ASSERT_TRUE(importClip(clip));
    settle();
    ASSERT_EQ(state->sources().size(), 1);
    // Four segments of a quarter hour each.
    state->updateSources([](QList<SourceItem>& list) {
        // Each segment becomes a job of its own, so three are still waiting when the first is
        // cancelled.
        list[0].segments = {Segment(0, 900), Segment(900, 1800), Segment(1800, 2700), Segment(2700, 3590)};
    });
    settle();

    // The first copy is held at its start until the cancel is given, then
    // runs for real: a cancel that only stopped the batch between jobs would
    // let that quarter hour be written. No wall clock is involved.
    std::atomic<int> trims{0};
    state->exportEngine.trim = [&trims](const QString& source, const QString& destination, double start, double end,
                                        std::optional<ExportEngine::Date> date) {
        ++trims;
        // Ends after 20,000 sleeps of 1 ms, at least 20 seconds, so a cancel that never arrives
        // cannot hang the test.
        for (int i = 0; i < 20'000 && !ExportControl::shared().isCancelled(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Uses a fresh engine, whose own trim has not been replaced by this function.
        return ExportEngine{}.runTrim(source, destination, start, end, date);
    };
    QTest::mouseClick(inspector->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(state->isExporting());
    inspector->refreshNow();
    ASSERT_TRUE(inspector->cancelButton()->isVisible());
    // The cancel must hit a copy that has begun; given earlier, it might merely keep the first job
    // from starting.
    ASSERT_TRUE(pumpUntil([&] { return trims.load() == 1; }, 10'000));

    QTest::mouseClick(inspector->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !state->isExporting(); }, 20'000));
    settle();
    // Three jobs were left, so a batch that went on would have raised the count.
    EXPECT_EQ(trims.load(), 1) << "no job starts after the cancel";

    EXPECT_TRUE(state->status().startsWith("已取消")) << state->status().toStdString();
    EXPECT_EQ(footer->statusText(), state->status());
    EXPECT_EQ(footer->dotColour(), T::teal());
    EXPECT_FALSE(inspector->cancelButton()->isVisible());
    // No partial file: only finished outputs, and no hidden temporary ones.
    const QStringList entries = QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Not even the first segment may leave an output, since it was cancelled while being copied.
    EXPECT_TRUE(entries.isEmpty()) << entries.join(", ").toStdString();
    // A cancelled job is not listed among the recent exports either.
    EXPECT_TRUE(state->recentExports().isEmpty());
    for (const QString& name : entries)
        EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
}

} // namespace
