#include "app/ProjectFileDialogs.h"

#include "support/Fixtures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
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

} // namespace
