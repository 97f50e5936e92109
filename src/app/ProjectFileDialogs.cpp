#include "app/ProjectFileDialogs.h"

#include "model/ModelRecords.h"
#include "store/Loc.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QStandardPaths>
#include <algorithm>

namespace {

const QString kProjectSuffix = QStringLiteral("velmora");

QString movieFilter()
{
    QStringList patterns;
    for (const QString& extension : videoExtensions())
        patterns.append(QStringLiteral("*.") + extension);
    std::sort(patterns.begin(), patterns.end());
    return L(QStringLiteral("视频文件")) + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

QString projectFilter()
{
    return L(QStringLiteral("Velmora 项目")) + QStringLiteral(" (*.") + kProjectSuffix + u')';
}

QString startFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
}

// The user's documents folder, else the home folder: never the working
// directory, which is wherever the program happened to be started.
QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Qt's own file dialog, where Open takes the selected files and folders as
// they stand: the stock dialog would step into a selected folder instead of
// choosing it.
class FilesAndFoldersDialog : public QFileDialog {
public:
    explicit FilesAndFoldersDialog(QWidget* parent) : QFileDialog(parent)
    {
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFiles);
    }

    QStringList chosen;

    void accept() override
    {
        QStringList paths;
        // The folder's entries are in "listView" or, in the detail mode,
        // "treeView"; the places at the side are a view of their own.
        for (const QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
            const QString name = view->objectName();
            if (!view->isVisible() || view->selectionModel() == nullptr
                || (name != QLatin1String("listView") && name != QLatin1String("treeView")))
                continue;
            for (const QModelIndex& index : view->selectionModel()->selectedRows())
                paths.append(index.data(QFileSystemModel::FilePathRole).toString());
        }
        paths.removeAll(QString());
        paths.removeDuplicates();
        if (paths.isEmpty()) {
            // A name typed into the field: the dialog's own handling.
            QFileDialog::accept();
            if (result() == QDialog::Accepted)
                chosen = selectedFiles();
            return;
        }
        chosen = paths;
        done(QDialog::Accepted);
    }
};

} // namespace

ProjectFileDialogs::ProjectFileDialogs(std::function<QWidget*()> parent) : parent_(std::move(parent)) {}

QStringList ProjectFileDialogs::chooseImportPaths()
{
    FilesAndFoldersDialog dialog(parent_ ? parent_() : nullptr);
    dialog.setWindowTitle(L(QStringLiteral("导入视频 / 文件夹")));
    dialog.setNameFilter(movieFilter());
    dialog.setDirectory(startFolder());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosen;
}

std::optional<QString> ProjectFileDialogs::chooseProjectSavePath(const QString& folder, const QString& suggestedName)
{
    // A folder that is gone would leave the dialog in the working directory.
    const QString start = !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : documentsFolder();
    const QString path = QFileDialog::getSaveFileName(parent_ ? parent_() : nullptr, L(QStringLiteral("项目另存为")),
                                                      QDir(start).filePath(suggestedName), projectFilter());
    if (path.isEmpty())
        return std::nullopt;
    if (QFileInfo(path).suffix().compare(kProjectSuffix, Qt::CaseInsensitive) != 0)
        return path + u'.' + kProjectSuffix;
    return path;
}

std::optional<QString> ProjectFileDialogs::chooseProjectOpenPath()
{
    const QString path = QFileDialog::getOpenFileName(parent_ ? parent_() : nullptr, L(QStringLiteral("打开项目")),
                                                      startFolder(), projectFilter());
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
