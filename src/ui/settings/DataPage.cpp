/*
 * Lays out two titled blocks and runs the folder and backup actions through the callbacks in
 * Actions. A backup asks for the target, has the project saved and located, and then copies it;
 * the resulting text drives the problem label. A missing callback turns its action into a no-op,
 * so the page can be built without all of them.
 */
#include "ui/settings/DataPage.h"

#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "system/UserDataFolder.h"
#include "ui/controls/PlainLabel.h"
#include "ui/controls/SectionTitle.h"
#include "ui/settings/BoxButton.h"
#include "ui/settings/SettingsText.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Makes a titled block and hands its layout back through column, so the caller can add rows below
// the title. The title is item 0. The caller still has to add the returned widget to the page.
QWidget* section(const QString& title, QWidget* parent, QVBoxLayout** column)
{
    auto* widget = new QWidget(parent);
    *column = new QVBoxLayout(widget);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(9);
    (*column)->addWidget(new SectionTitle(title, std::nullopt, widget));
    return widget;
}

} // namespace

DataPage::DataPage(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions))
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);

    QVBoxLayout* column = nullptr;
    QWidget* project = section(L(QStringLiteral("项目与偏好")), this, &column);
    column->addWidget(plainLabel(
        L(QStringLiteral("项目自动保存在本机；导出的视频默认放在原视频旁边；所有数据都不上传。")), T::font(10.5),
        T::text3(), project));
    // Item 1 is the label just added, since section() put the title at 0. Inserting anything
    // before it would make this cast hit another widget.
    static_cast<QLabel*>(column->itemAt(1)->widget())->setWordWrap(true);
    page->addWidget(project);

    QWidget* actionsBlock = section(L(QStringLiteral("操作")), this, &column);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    reveal_ = new BoxButton(L(QStringLiteral("在文件管理器中显示")), actionsBlock);
    connect(reveal_, &QAbstractButton::clicked, this, &DataPage::revealDataFolder);
    row->addWidget(reveal_);
    backup_ = new BoxButton(L(QStringLiteral("备份项目…")), actionsBlock);
    // Asked once, while the page is built; the button's state and tip do not follow later changes.
    const bool available = actions_.project.available && actions_.project.available();
    backup_->setEnabled(available);
    backup_->setToolTip(available ? L(QStringLiteral("把当前项目另存一份副本")) : L(QStringLiteral("还没有可备份的项目")));
    connect(backup_, &QAbstractButton::clicked, this, &DataPage::backupProject);
    row->addWidget(backup_);
    row->addStretch(1);
    column->addLayout(row);
    // Created empty and hidden; backupProject() fills and shows it.
    problem_ = plainLabel(QString(), T::font(10.5), T::danger(), actionsBlock);
    problem_->setWordWrap(true);
    problem_->setObjectName(QStringLiteral("backupProblem"));
    problem_->hide();
    column->addWidget(problem_);
    column->addWidget(
        settingstext::note(L(QStringLiteral("恢复默认只影响偏好设置，不会删除已导入的素材和导出的视频。")), actionsBlock));
    page->addWidget(actionsBlock);
}

QString DataPage::dataFolderPath()
{
    return QString::fromStdString(userdata::folderPath().string());
}

void DataPage::revealDataFolder()
{
    if (actions_.revealFolder)
        actions_.revealFolder(dataFolderPath());
}

void DataPage::backupProject()
{
    // Both callbacks are checked up front, so the user is not asked for a target that could not be
    // used.
    if (!actions_.chooseTarget || !actions_.project.saveAndLocate)
        return;
    const QString target = actions_.chooseTarget(projectbackup::defaultFileName(QDateTime::currentDateTime()));
    // Cancelling ends here, before the project is saved and with any earlier problem text still
    // showing.
    if (target.isEmpty())
        return;
    const QString source = actions_.project.saveAndLocate();
    // An empty source means there is no project to copy. Otherwise copyProject() returns the
    // problem text, and empty text stands for success.
    const QString problem = source.isEmpty() ? L(QStringLiteral("还没有可备份的项目"))
                                             : projectbackup::copyProject(source, target);
    problem_->setText(problem);
    // A success after a failure has empty text, which hides the old message.
    problem_->setVisible(!problem.isEmpty());
    if (!problem.isEmpty())
        QApplication::beep();
}
