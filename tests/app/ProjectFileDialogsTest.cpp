#include "app/ProjectFileDialogs.h"

#include "support/Fixtures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QStandardPaths>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Drives the modal import dialog once it is up: shows `folder`, selects the
// entries named in `picks` as soon as they are listed, and presses Open.
// Gives up (cancelling the dialog) after a few seconds.
void pickWhenShown(const QString& folder, const QStringList& picks)
{
    auto* driver = new QTimer(QCoreApplication::instance());
    auto* started = new QElapsedTimer;
    started->start();
    QObject::connect(driver, &QTimer::timeout, driver, [driver, started, folder, picks] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        if (started->elapsed() > 10000) {
            dialog->reject();
            driver->deleteLater();
            delete started;
            return;
        }
        if (dialog->directory().absolutePath() != folder) {
            dialog->setDirectory(folder);
            return;
        }
        QAbstractItemView* view = nullptr;
        // Qt's dialog shows its folder in "listView" (or "treeView" in the
        // detail mode); the places at the side are another view.
        for (QAbstractItemView* candidate : dialog->findChildren<QAbstractItemView*>())
            if (candidate->isVisible() && (candidate->objectName() == "listView" || candidate->objectName() == "treeView"))
                view = candidate;
        if (view == nullptr)
            return;
        QList<QModelIndex> found;
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
            const QModelIndex index = view->model()->index(row, 0, root);
            if (picks.contains(index.data(QFileSystemModel::FileNameRole).toString()))
                found.append(index);
        }
        if (found.size() != picks.size())
            return; // still listing
        view->selectionModel()->clearSelection();
        for (const QModelIndex& index : found)
            view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        driver->stop();
        driver->deleteLater();
        delete started;
        static_cast<QDialog*>(dialog)->accept(); // presses Open
    });
    driver->start(50);
}

TEST(ProjectFileDialogs, OpenTakesSelectedFoldersAndFilesTogether)
{
    const std::filesystem::path folder = testsupport::freshFolder("choose");
    std::filesystem::create_directories(folder / "clips");
    std::ofstream(folder / "a.mp4") << "x";
    std::ofstream(folder / "notes.txt") << "x";
    const QString base = QString::fromStdString(folder.string());

    ProjectFileDialogs dialogs([]() -> QWidget* { return nullptr; });
    pickWhenShown(base, {"clips", "a.mp4"});
    QStringList chosen = dialogs.chooseImportPaths();
    chosen.sort();
    EXPECT_EQ(chosen, (QStringList{base + "/a.mp4", base + "/clips"}));
}

TEST(ProjectFileDialogs, CancellingChoosesNothing)
{
    ProjectFileDialogs dialogs([]() -> QWidget* { return nullptr; });
    QTimer::singleShot(200, QCoreApplication::instance(), [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            qobject_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_TRUE(dialogs.chooseImportPaths().isEmpty());
}

// What the save dialog shows when it comes up; it is then cancelled.
struct SaveDialogStart {
    QString folder;
    QString name;
};

SaveDialogStart saveDialogStart(const QString& folder, const QString& suggestedName)
{
    SaveDialogStart seen;
    QTimer::singleShot(200, QCoreApplication::instance(), [&seen] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            seen.folder = dialog->directory().absolutePath();
            seen.name = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            dialog->reject();
        }
    });
    ProjectFileDialogs dialogs([]() -> QWidget* { return nullptr; });
    EXPECT_FALSE(dialogs.chooseProjectSavePath(folder, suggestedName));
    return seen;
}

// The save dialog starts where the model asks, and in the user's documents
// folder otherwise (also when the asked folder is gone), never in the
// working directory.
TEST(ProjectFileDialogs, SaveStartsInTheGivenFolderElseTheDocumentsFolder)
{
    const QString base = QString::fromStdString(testsupport::freshFolder("save-start").string());
    const SaveDialogStart given = saveDialogStart(base, QStringLiteral("summer.velmora"));
    EXPECT_EQ(given.folder, base);
    EXPECT_EQ(given.name, QStringLiteral("summer.velmora"));

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    ASSERT_NE(QDir::currentPath(), documents);
    for (const QString& folder : {QString(), base + QStringLiteral("/gone")}) {
        const SaveDialogStart fallback = saveDialogStart(folder, QStringLiteral("项目.velmora"));
        EXPECT_EQ(fallback.folder, documents) << folder.toStdString();
        EXPECT_EQ(fallback.name, QStringLiteral("项目.velmora"));
    }
}

} // namespace
