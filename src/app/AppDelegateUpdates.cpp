#include "app/AppDelegate.h"

#include "app/UpdatePrompt.h"
#include "services/UpdateChecker.h"
#include "store/Loc.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

void AppDelegate::checkForUpdates()
{
    // The menu and the settings button return at once; the check runs as its
    // own task on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { runManualUpdateCheck(); }, Qt::QueuedConnection);
}

void AppDelegate::runManualUpdateCheck()
{
    UpdateChecker::shared().check(true, [] {
        const UpdateChecker& checker = UpdateChecker::shared();
        if (const std::optional<UpdateManifest> offer = checker.available()) {
            showUpdateAlert(*offer);
            return;
        }
        QMessageBox alert;
        alert.setIcon(QMessageBox::Information);
        alert.setWindowTitle(L(QStringLiteral("检查更新")));
        alert.setTextFormat(Qt::PlainText);
        alert.setText(L(QStringLiteral("检查更新")));
        updateprompt::setPlainInformativeText(alert, checker.manualResult().value_or(L(QStringLiteral("已是最新版本"))));
        alert.setStandardButtons(QMessageBox::Ok);
        alert.setWindowModality(Qt::ApplicationModal);
        updateprompt::modalRunner()(alert);
    });
}

void AppDelegate::showUpdateAlert(const UpdateManifest& manifest)
{
    QWidget* host = updateprompt::sheetHost();
    if (host == nullptr)
        return; // the offer stays in the checker for the banner

    auto* alert = new QMessageBox(host);
    alert->setObjectName(QStringLiteral("updateAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Information);
    // Release notes come from outside: never rendered as rich text.
    alert->setTextFormat(Qt::PlainText);
    const QString title = Lf(QStringLiteral("Velmora %@ 可用"), manifest.version);
    alert->setWindowTitle(title);
    alert->setText(title);
    updateprompt::setPlainInformativeText(*alert, manifest.notes);
    // One role for all three keeps them in this order whatever the desktop's
    // button layout.
    QPushButton* download = alert->addButton(Lmenu(QStringLiteral("去下载")), QMessageBox::ActionRole);
    QPushButton* later = alert->addButton(Lmenu(QStringLiteral("稍后")), QMessageBox::ActionRole);
    QPushButton* skip = alert->addButton(Lmenu(QStringLiteral("跳过此版本")), QMessageBox::ActionRole);
    alert->setDefaultButton(download);
    alert->setEscapeButton(later);

    QObject::connect(alert, &QMessageBox::buttonClicked, alert,
                     [download, skip, url = manifest.url](QAbstractButton* clicked) {
                         if (clicked == download) {
                             if (const std::optional<QUrl> address = updateprompt::downloadAddress(url))
                                 updateprompt::urlOpener()(*address);
                         } else if (clicked == skip) {
                             UpdateChecker::shared().skipAvailableVersion();
                         }
                     });
    // Window-modal: it sits on its window like a sheet and does not block.
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}
