/*
 * Tests the export, data, shortcuts and about pages of the settings together with the logic behind
 * them: destination rows, the reset menu and the project copy. That logic is called directly, on
 * plain values, a SettingsRig's store or files in a temporary folder, while the page tests read
 * widgets after a click or a store update. Folder choice, relayout and link opening are passed in
 * as callbacks, so a test can supply the answer, count the calls or expect none. Tests that switch
 * the shared Loc object set the language back to system at their end.
 */
#include "SettingsRig.h"
#include "ui/controls/OptionChip.h"
#include "ui/settings/AboutPage.h"
#include "ui/settings/BoxButton.h"
#include "ui/settings/DataPage.h"
#include "ui/settings/ExportDestination.h"
#include "ui/settings/ExportPage.h"
#include "ui/settings/ProjectBackup.h"
#include "ui/settings/ResetMenu.h"
#include "ui/settings/ShortcutsPage.h"

#include <QComboBox>
#include <QDir>
#include <QUrl>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString folderAt(int n)
{
    return QStringLiteral("/media/card/day%1").arg(n);
}

QByteArray fileBytes(const QString& path)
{
    // A file that cannot be opened gives the same empty result as an empty file, so a test that
    // compares two reads should first make sure that one of them has content.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The QFile closes when the helper returns, which flushes the bytes before the caller reads or
    // copies the file.
    file.write(bytes);
}

TEST(ExportDestination, RecentFoldersKeepFiveNewestFirst)
{
    struct Case {
        QStringList recent;
        QString chosen;
        QStringList expected;
    } const cases[] = {
        {{}, folderAt(1), {folderAt(1)}},
        // A sixth distinct folder goes first, the oldest drops.
        {{folderAt(5), folderAt(4), folderAt(3), folderAt(2), folderAt(1)},
         folderAt(6),
         {folderAt(6), folderAt(5), folderAt(4), folderAt(3), folderAt(2)}},
        // Chosen again, the third moves to the front.
        {{folderAt(5), folderAt(4), folderAt(3), folderAt(2), folderAt(1)},
         folderAt(3),
         {folderAt(3), folderAt(5), folderAt(4), folderAt(2), folderAt(1)}},
    };
    // The third case shows that a repeated folder is moved, not added: day3 leaves its place
    // between day4 and day2, and the list still has five entries. The chosen folder is streamed
    // out to tell which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(exportdestination::withRecentFolder(c.recent, c.chosen), c.expected) << c.chosen.toStdString();
}

TEST(ExportDestination, RowsMapToTheirOwnFolders)
{
    SettingsRig rig;
    const QStringList recent{QStringLiteral("/a/clips"), QStringLiteral("/b/clips"), QStringLiteral("/c/raw")};
    rig.prefs.update([&](Prefs& prefs) { prefs.recentFolders = recent; });
    const Prefs prefs = rig.prefs.prefs();
    // Row 0 is the source's folder, rows 1 to 3 are the recent folders and the last row opens the
    // chooser. Titles are only the last part of a path, so /a/clips and /b/clips look alike and
    // the row number alone tells them apart.
    EXPECT_EQ(exportdestination::titles(prefs),
              (QStringList{L(QStringLiteral("原文件同目录")), QStringLiteral("clips"), QStringLiteral("clips"),
                           QStringLiteral("raw"), L(QStringLiteral("选择其他文件夹…"))}));
    EXPECT_EQ(exportdestination::selection(prefs), 0);

    int asked = 0;
    const folderchooser::Chooser chooser = [&asked]() -> std::optional<QString> {
        ++asked;
        return std::nullopt;
    };
    // Recent row 2: folder mode and that folder, the list unchanged.
    exportdestination::select(rig.prefs, 2, chooser);
    EXPECT_EQ(rig.prefs.prefs().outputMode, QStringLiteral("folder"));
    EXPECT_EQ(rig.prefs.prefs().outputFolder, QStringLiteral("/b/clips"));
    // Picking a recent row must not move it to the front, or the rows would change places under
    // the user; row 2 is still /b/clips afterwards.
    EXPECT_EQ(rig.prefs.prefs().recentFolders, recent);
    EXPECT_EQ(exportdestination::selection(rig.prefs.prefs()), 2);
    exportdestination::select(rig.prefs, 1, chooser);
    EXPECT_EQ(rig.prefs.prefs().outputFolder, QStringLiteral("/a/clips"));
    // Row 0: source mode, the folder kept.
    exportdestination::select(rig.prefs, 0, chooser);
    EXPECT_EQ(rig.prefs.prefs().outputMode, QStringLiteral("source"));
    // The folder stays stored in source mode, so the mode alone decides here whether it is used.
    EXPECT_EQ(rig.prefs.prefs().outputFolder, QStringLiteral("/a/clips"));
    // None of the three selections was the last row, so the chooser was not called.
    EXPECT_EQ(asked, 0);
}

// The chooser always shows where exports go: a folder in effect that is not
// among the recent ones gets a row of its own after them, and folder mode
// without a folder is the source's folder.
TEST(ExportDestination, TheFolderInEffectAlwaysHasItsRow)
{
    SettingsRig rig;
    const QStringList recent{QStringLiteral("/a/clips"), QStringLiteral("/b/raw")};
    rig.prefs.update([&](Prefs& prefs) {
        prefs.recentFolders = recent;
        prefs.outputMode = QStringLiteral("folder");
        prefs.outputFolder = QStringLiteral("/elsewhere/cuts");
    });
    const Prefs prefs = rig.prefs.prefs();
    EXPECT_EQ(exportdestination::titles(prefs),
              (QStringList{L(QStringLiteral("原文件同目录")), QStringLiteral("clips"), QStringLiteral("raw"),
                           QStringLiteral("cuts"), L(QStringLiteral("选择其他文件夹…"))}));
    // The two recent folders take rows 1 and 2, so the extra row for /elsewhere/cuts is row 3 and
    // the chooser row moves on to 4.
    EXPECT_EQ(exportdestination::selection(prefs), 3);
    // Picking a recent row leaves that row; picking it back works too.
    const folderchooser::Chooser never = []() -> std::optional<QString> {
        ADD_FAILURE() << "no dialog expected";
        return std::nullopt;
    };
    exportdestination::select(rig.prefs, 1, never);
    EXPECT_EQ(rig.prefs.prefs().outputFolder, QStringLiteral("/a/clips"));
    // The folder in effect is now a recent one, so the extra row is gone: the source's folder, two
    // recent folders and the chooser make 4.
    EXPECT_EQ(exportdestination::titles(rig.prefs.prefs()).size(), 4);
    EXPECT_EQ(rig.prefs.prefs().recentFolders, recent);

    // The mode is still "folder" here; only the path is emptied. That combination has to count as
    // the source's folder, both for the selected row and for folderInEffect.
    rig.prefs.update([](Prefs& prefs) { prefs.outputFolder.clear(); });
    EXPECT_EQ(exportdestination::selection(rig.prefs.prefs()), 0);
    EXPECT_FALSE(exportdestination::folderInEffect(rig.prefs.prefs()));
}

TEST(ExportDestination, TheChooserStoresItsFolderAndACancelStoresNothing)
{
    SettingsRig rig;
    rig.prefs.update([](Prefs& prefs) { prefs.recentFolders = {folderAt(1), folderAt(2)}; });
    // The last row asks; a cancelled dialog leaves the record as it was stored.
    const QByteArray before = fileBytes(rig.standard.filePath());
    ASSERT_FALSE(before.isEmpty());
    exportdestination::select(rig.prefs, 3, [] { return std::optional<QString>(); });
    EXPECT_EQ(fileBytes(rig.standard.filePath()), before);

    // With two recent folders the chooser is row 3, after the source's folder and rows 1 and 2. An
    // accepted folder sets the mode and the path and also goes to the front of the recent list.
    exportdestination::select(rig.prefs, 3, [] { return std::optional<QString>(folderAt(9)); });
    EXPECT_EQ(rig.prefs.prefs().outputMode, QStringLiteral("folder"));
    EXPECT_EQ(rig.prefs.prefs().outputFolder, folderAt(9));
    EXPECT_EQ(rig.prefs.prefs().recentFolders, (QStringList{folderAt(9), folderAt(1), folderAt(2)}));
}

TEST(ExportPage, ChipsAndTheChooserFollowTheStore)
{
    SettingsRig rig;
    rig.nav.setPage(SettingsPage::exportPage);
    rig.show();
    auto* page = rig.view->findChild<ExportPage*>();
    ASSERT_NE(page, nullptr);
    // With no recent folders the box holds just the source's folder and the chooser row.
    EXPECT_EQ(page->destination()->count(), 2);
    EXPECT_TRUE(page->containerChips()[0]->isSelected());
    EXPECT_EQ(page->containerNote()->text(), L(QStringLiteral("跟随源文件：.mov 进 .mov 出，其余进 MP4")));
    QTest::mouseClick(page->containerChips()[2], Qt::LeftButton);
    EXPECT_EQ(rig.prefs.prefs().outputContainer, QStringLiteral("mov"));
    EXPECT_TRUE(page->containerChips()[2]->isSelected());
    QTest::mouseClick(page->conflictChips()[1], Qt::LeftButton);
    EXPECT_EQ(rig.prefs.prefs().nameConflict, QStringLiteral("overwrite"));

    rig.prefs.update([](Prefs& prefs) {
        prefs.recentFolders = {QStringLiteral("/x/one"), QStringLiteral("/y/two")};
        prefs.outputMode = QStringLiteral("folder");
        prefs.outputFolder = QStringLiteral("/y/two");
    });
    // The open page rebuilds its rows from the store: two fixed rows and two recent folders make
    // 4, and /y/two, second in the list, is row 2.
    EXPECT_EQ(page->destination()->count(), 4);
    EXPECT_EQ(page->destination()->currentIndex(), 2);
    EXPECT_EQ(page->destinationNote()->text(), L(QStringLiteral("成品会导出到这个文件夹，原文件不动。")));
}

// A folder chosen in the main window's inspector is the one the Export page
// shows, with the folder note; folder mode without a folder shows the
// source's folder with its note, as exports go there.
TEST(ExportPage, TheChooserAndItsNoteShowTheDestinationInEffect)
{
    SettingsRig rig;
    rig.nav.setPage(SettingsPage::exportPage);
    rig.show();
    auto* page = rig.view->findChild<ExportPage*>();
    ASSERT_NE(page, nullptr);
    rig.prefs.update([](Prefs& prefs) { prefs.recentFolders = {QStringLiteral("/x/one")}; });
    // This shared helper sets the destination and puts the folder at the front of the recent list
    // in one call, so the page has a row for it without any further step.
    folderchooser::useChosenFolder(rig.prefs, QStringLiteral("/media/disk/Cuts"));
    EXPECT_EQ(page->destination()->currentText(), QStringLiteral("Cuts"));
    EXPECT_EQ(page->destinationNote()->text(), L(QStringLiteral("成品会导出到这个文件夹，原文件不动。")));
    EXPECT_EQ(rig.prefs.prefs().recentFolders, (QStringList{QStringLiteral("/media/disk/Cuts"), QStringLiteral("/x/one")}));

    // A folder stored before choices joined the list still shows.
    rig.prefs.update([](Prefs& prefs) { prefs.outputFolder = QStringLiteral("/old/Exports"); });
    EXPECT_EQ(page->destination()->currentText(), QStringLiteral("Exports"));
    // The row shows only "Exports", so the full path is kept in the tooltip, where folders with
    // the same name can be told apart.
    EXPECT_EQ(page->destination()->itemData(page->destination()->currentIndex(), Qt::ToolTipRole).toString(),
              QStringLiteral("/old/Exports"));

    rig.prefs.update([](Prefs& prefs) { prefs.outputFolder.clear(); });
    EXPECT_EQ(page->destination()->currentIndex(), 0);
    EXPECT_EQ(page->destinationNote()->text(), L(QStringLiteral("成品和原片放在一起，方便对照；不会覆盖原文件。")));
}

TEST(ResetMenu, ItemsAndWhatEachResets)
{
    SettingsRig rig;
    rig.prefs.update([](Prefs& prefs) {
        prefs.theme = QStringLiteral("midnight");
        prefs.language = QStringLiteral("en");
        prefs.nameTemplate = QStringLiteral("{日期}");
        prefs.sidebarWidth = 300;
    });
    // The theme store has to hold midnight before the resets begin; otherwise the later checks
    // could not tell a kept theme from one that was reset.
    rig.theme.load();
    int relayouts = 0;
    ResetMenuCoordinator coordinator;
    coordinator.reloadTheme = [&rig] { rig.theme.load(); };
    coordinator.resetMainWindowLayout = [&relayouts] { ++relayouts; };
    // The caller owns the menu. It is declared after the coordinator, so it is destroyed first and
    // its actions do not outlive the object they work with.
    std::unique_ptr<QMenu> menu(coordinator.makeMenu());
    QStringList shape;
    for (QAction* action : menu->actions())
        shape.append(action->isSeparator() ? QStringLiteral("-") : QStringLiteral("action"));
    // The separator takes an index of its own, so the actions that can be triggered below are 0, 2
    // and 3.
    EXPECT_EQ(shape, (QStringList{"action", "-", "action", "action"}));

    // Without a store only the window and the theme are touched.
    coordinator.settingsOnly();
    EXPECT_EQ(rig.prefs.prefs().nameTemplate, QStringLiteral("{日期}"));
    coordinator.store = &rig.prefs;
    // The resets run from the narrowest to the widest, so each step can still check what it must
    // leave alone. Starting with the full reset would have put every value back to its default
    // already.
    menu->actions()[3]->trigger(); // feature settings only
    EXPECT_EQ(rig.prefs.prefs().nameTemplate, QStringLiteral("{原名}"));
    EXPECT_EQ(rig.prefs.prefs().theme, QStringLiteral("midnight"));
    EXPECT_EQ(rig.prefs.prefs().language, QStringLiteral("en"));
    EXPECT_EQ(rig.prefs.prefs().sidebarWidth, 300);
    EXPECT_EQ(relayouts, 0);
    menu->actions()[2]->trigger(); // layout
    EXPECT_EQ(rig.prefs.prefs().sidebarWidth, Prefs().sidebarWidth);
    // The layout reset calls the relayout callback but keeps the theme; the full reset that
    // follows calls it again, which brings the count to 2.
    EXPECT_EQ(rig.theme.id(), ThemeID::midnight);
    EXPECT_EQ(relayouts, 1);
    menu->actions()[0]->trigger(); // everything, the theme reloaded
    EXPECT_EQ(rig.theme.id(), ThemeID::warm);
    // A full reset leaves no language choice at all, which differs from storing some default
    // language code.
    EXPECT_EQ(rig.prefs.prefs().language, std::nullopt);
    EXPECT_EQ(relayouts, 2);
}

// A menu reads a lone "&" as the mark of a mnemonic and hides it.
TEST(ResetMenu, TheEnglishItemKeepsItsAmpersand)
{
    Loc& loc = Loc::shared();
    loc.suppressSideEffects = true;
    loc.setLang(AppLang::en);
    ResetMenuCoordinator coordinator;
    std::unique_ptr<QMenu> menu(coordinator.makeMenu());
    QAction* item = menu->actions()[3];
    EXPECT_EQ(item->iconText(), QStringLiteral("Reset feature settings only (keep theme & language)"));
    // QKeySequence::mnemonic finds a shortcut letter after a single "&" but not after the escaped
    // form "&&". iconText turns the escaped form back into one "&", so the two checks together
    // prove that the sign is shown and claims no key.
    EXPECT_TRUE(QKeySequence::mnemonic(item->text()).isEmpty()) << item->text().toStdString();
    loc.setLang(AppLang::system);
}

TEST(ProjectBackup, ACopyReplacesTheTargetOnlyWhenItIsWhole)
{
    QTemporaryDir folder;
    const QString project = folder.filePath(QStringLiteral("autosave.velmora"));
    const QString target = folder.filePath(QStringLiteral("backup.velmora"));
    writeFile(project, QByteArray("{\"version\":2,\"sources\":[]}\n"));
    writeFile(target, QByteArray("the older backup"));
    EXPECT_EQ(projectbackup::copyProject(project, target), QString());
    EXPECT_EQ(fileBytes(target), fileBytes(project));

    // A write that fails half-way (a full disk) leaves the old target whole.
    writeFile(project, QByteArray(200000, 'p'));
    atomicfile::WriteOptions failing;
    failing.chunkBytes = 4096;
    // Returning false from the hook makes the write fail. That happens once 65536 bytes are
    // reported, which is 16 chunks of 4096 and well short of the 200000 in the project file.
    failing.hook = [](atomicfile::Stage stage, std::size_t written) {
        return stage != atomicfile::Stage::Writing || written < 65536;
    };
    const QString problem = projectbackup::copyProject(project, target, failing);
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_EQ(fileBytes(target), QByteArray("{\"version\":2,\"sources\":[]}\n"));
    // The two files are the project and the target themselves; a partly written file left beside
    // them would be a third.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2); // no leftover

    // A project file that is gone: the target stays, and the reason is told.
    EXPECT_FALSE(projectbackup::copyProject(folder.filePath(QStringLiteral("missing")), target).isEmpty());
    EXPECT_EQ(fileBytes(target), QByteArray("{\"version\":2,\"sources\":[]}\n"));
    // The name is built from the local date and time without separators: 16 December 2026 at 21:05
    // gives 20261216-2105.
    EXPECT_EQ(projectbackup::defaultFileName(QDateTime(QDate(2026, 12, 16), QTime(21, 5))),
              QStringLiteral("Velmora-20261216-2105.velmora"));
}

TEST(DataPage, TheBackupButtonFollowsTheProjectAndSaysWhyACopyFailed)
{
    QTemporaryDir folder;
    DataPage::Actions none;
    // The first function tells whether there is a project, which decides the button's state and
    // tooltip; the second supplies the path of the file to copy.
    none.project = {[] { return false; }, [] { return QString(); }};
    DataPage empty(none);
    EXPECT_FALSE(empty.backupButton()->isEnabled());
    EXPECT_EQ(empty.backupButton()->toolTip(), L(QStringLiteral("还没有可备份的项目")));
    EXPECT_TRUE(empty.revealButton()->isEnabled());

    const QString project = folder.filePath(QStringLiteral("current.velmora"));
    int saves = 0;
    DataPage::Actions actions;
    actions.project = {[] { return true; },
                       [&] {
                           // The project is written when its path is asked for, so the copy holds
                           // the state at the moment of the backup. Finding "saved now" in the
                           // target proves that this ran before the copy.
                           ++saves;
                           writeFile(project, QByteArray("saved now"));
                           return project;
                       }};
    QString target = folder.filePath(QStringLiteral("copy.velmora"));
    // The target is captured by reference, so giving the variable a new path below changes the
    // answer for the second backup on the same page.
    actions.chooseTarget = [&target](const QString& name) {
        EXPECT_TRUE(name.startsWith(QStringLiteral("Velmora-")));
        return target;
    };
    DataPage page(actions);
    EXPECT_TRUE(page.backupButton()->isEnabled());
    EXPECT_EQ(page.backupButton()->toolTip(), L(QStringLiteral("把当前项目另存一份副本")));
    page.backupProject();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(fileBytes(target), QByteArray("saved now"));
    // The page is never shown, so isVisible() would be false whatever the label's state.
    // isHidden() reports whether the label itself was hidden.
    EXPECT_TRUE(page.problemLabel()->isHidden());

    // The parent folder does not exist, so the copy fails and the reason has to appear in the
    // label instead of being dropped.
    target = folder.filePath(QStringLiteral("no/such/folder/copy.velmora"));
    page.backupProject();
    EXPECT_FALSE(page.problemLabel()->isHidden());
    EXPECT_FALSE(page.problemLabel()->text().isEmpty());
}

TEST(ShortcutsPage, TheTableHasItsSectionsAndRows)
{
    const auto sections = ShortcutsPage::shortcutSections();
    QList<int> sizes;
    int rows = 0;
    for (const auto& section : sections) {
        sizes.append(int(section.rows.size()));
        rows += int(section.rows.size());
    }
    // The sizes are checked one by one as well as in total (6 + 5 + 6 + 12 + 8 = 37), because a
    // row moved to another section would leave the total unchanged.
    EXPECT_EQ(sizes, (QList<int>{6, 5, 6, 12, 8}));
    EXPECT_EQ(rows, 37);
    EXPECT_EQ(sections[0].title, L(QStringLiteral("播放")));
    EXPECT_EQ(sections[0].rows[0].keys, QStringList{QStringLiteral("空格")});
    EXPECT_EQ(sections[0].rows[3].title, sections[0].rows[0].title);
    EXPECT_EQ(sections[1].rows[0].keys, (QStringList{QStringLiteral("Ctrl"), QStringLiteral("K")}));
    // The second key is the minus sign U+2212, not the ASCII hyphen, so a search for "-" does not
    // find it.
    EXPECT_EQ(sections[3].rows[3].keys, (QStringList{QStringLiteral("+"), QString(QChar(0x2212))}));
    EXPECT_EQ(sections[4].rows[7].keys, (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("Z")}));
    // No key label may contain the Mac symbols for Command, Option, Shift or Delete; modifiers are
    // written as words such as Ctrl and Shift.
    for (const auto& section : sections)
        for (const auto& row : section.rows)
            for (const QString& key : row.keys)
                for (const QChar mac : {QChar(0x2318), QChar(0x2325), QChar(0x21E7), QChar(0x232B)})
                    EXPECT_FALSE(key.contains(mac)) << key.toStdString();
    KeyCap narrow(QStringLiteral("K"));
    // A single letter gets the narrowest cap, 22 wide, while a longer label such as "Home" has to
    // widen it.
    EXPECT_EQ(narrow.sizeHint(), QSize(22, 20));
    EXPECT_GT(KeyCap(QStringLiteral("Home")).sizeHint().width(), 22);
}

TEST(AboutPage, TheVersionLineInBothLanguagesAndOnlyWebLinksOpen)
{
    Loc& loc = Loc::shared();
    loc.suppressSideEffects = true;
    loc.setLang(AppLang::zh);
    // A missing version or build number is shown as a dash, so the line keeps its shape; the
    // Chinese form also uses full-width brackets.
    EXPECT_EQ(AboutPage::versionLine(QStringLiteral("1.4"), QString()), QStringLiteral("版本 1.4（—）"));
    loc.setLang(AppLang::en);
    EXPECT_EQ(AboutPage::versionLine(QStringLiteral("1.4"), QString()), QStringLiteral("Version 1.4 (—)"));
    EXPECT_EQ(AboutPage::versionLine(QString(), QStringLiteral("7")), QStringLiteral("Version — (7)"));
    loc.setLang(AppLang::system);

    QList<QUrl> opened;
    const auto opener = [&opened](const QUrl& url) { opened.append(url); };
    EXPECT_TRUE(AboutPage::openLink(QStringLiteral("https://example.org/changelog.html"), opener));
    EXPECT_FALSE(AboutPage::openLink(QStringLiteral("file:///etc/passwd"), opener));
    EXPECT_FALSE(AboutPage::openLink(QStringLiteral("not an address"), opener));
    EXPECT_FALSE(AboutPage::openLink(QString(), opener));
    // The opener must have run for the https link alone. Checking the list as well as the return
    // values catches a link that is refused but opened all the same.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/changelog.html"))});
}

} // namespace
