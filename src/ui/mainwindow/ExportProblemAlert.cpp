/*
 * Keeps at most one message box in step with the model's export problem. problemChanging() opens,
 * updates or closes the box as the problem changes, and dismissed() carries the user's closing
 * back to the model. Closing from code first disconnects the box, so that only a user's dismissal
 * clears the problem.
 */
#include "ui/mainwindow/ExportProblemAlert.h"

#include "model/AppState.h"
#include "store/Loc.h"
#include "ui/controls/AppIcon.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

ExportProblemAlert::ExportProblemAlert(AppState& state, QWidget* host) : QObject(host), state_(state), host_(host)
{
    connect(&state, &AppState::exportProblemWillChange, this, &ExportProblemAlert::problemChanging);
    if (state.exportProblem())
        problemChanging(state.exportProblem());
}

ExportProblemAlert::~ExportProblemAlert()
{
    // A rebuilt window brings its own alert up for a problem still set.
    if (box_) {
        // Without this, close() would emit finished and dismissed() would clear the problem in the
        // model.
        box_->disconnect(this);
        box_->close();
    }
}

void ExportProblemAlert::problemChanging(const std::optional<QString>& problem)
{
    if (!problem) {
        if (box_) {
            box_->disconnect(this);
            box_->close();
            box_ = nullptr;
        }
        return;
    }
    if (box_) {
        // A second problem replaces the text of the open box instead of stacking another one.
        box_->setInformativeText(*problem);
        return;
    }
    auto* box = new QMessageBox(host_->window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // As an alert of this application: its icon, not a generic sign.
    const QIcon icon = sharedAppIcon();
    if (icon.isNull())
        box->setIcon(QMessageBox::Warning);
    else
        box->setIconPixmap(icon.pixmap(QSize(64, 64), host_->devicePixelRatioF()));
    box->setWindowTitle(L(QStringLiteral("无法导出")));
    box->setTextFormat(Qt::PlainText);
    box->setText(L(QStringLiteral("无法导出")));
    // The model's text is shown as it stands: it names folders, never markup.
    box->setInformativeText(*problem);
    // Must follow setInformativeText(), which creates this label.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    QPushButton* ok = box->addButton(Lmenu(QStringLiteral("知道了")), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    connect(box, &QDialog::finished, this, &ExportProblemAlert::dismissed);
    box_ = box;
    // open() returns at once; the answer arrives through finished.
    box->open();
}

void ExportProblemAlert::dismissed()
{
    // Cleared first, so a change signalled by the call below finds no box to close.
    box_ = nullptr;
    if (state_.exportProblem())
        state_.setExportProblem(std::nullopt);
}
