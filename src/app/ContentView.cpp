#include "app/ContentView.h"

#include "app/AppDelegate.h"
#include "app/ShellModel.h"
#include "model/AppState.h"
#include "services/UpdateChecker.h"
#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/mainwindow/Inspector.h"
#include "ui/mainwindow/InspectorMenus.h"
#include "ui/mainwindow/DropOverlay.h"
#include "ui/mainwindow/MainWindowView.h"
#include "ui/mainwindow/StatusFooter.h"
#include "ui/mainwindow/Sidebar.h"
#include "ui/mainwindow/TopBar.h"
#include "ui/preview/CenterStage.h"
#include "ui/preview/PlayerBar.h"
#include "ui/controls/RegionSlot.h"
#include "ui/timeline/TimelinePane.h"
#include "ui/timeline/TimelineToolbar.h"


#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>

namespace {

// Only files and folders on this machine: text, web addresses and anything
// else a drag may carry are refused.
QList<QUrl> localFileURLs(const QMimeData* data)
{
    QList<QUrl> urls;
    if (data == nullptr || !data->hasUrls())
        return urls;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            urls.append(url);
    return urls;
}

} // namespace

ContentView::ContentView(ShellModel* model, AppState* state, QWidget* parent)
    : QWidget(parent), model_(model), state_(state)
{
    setMinimumSize(minimumContentSize);
    setAcceptDrops(true);
    setFocusPolicy(Qt::NoFocus);
    rebuild();
    connect(&ThemeStore::shared(), &ThemeStore::idChanged, this, &ContentView::rebuild);
    // The signal may come from a control inside these very regions: they are
    // replaced once it has returned.
    connect(&Loc::shared(), &Loc::langChanged, this, &ContentView::scheduleRebuild);
}

void ContentView::scheduleRebuild()
{
    if (rebuildScheduled_)
        return;
    rebuildScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            rebuildScheduled_ = false;
            if (Loc::shared().resolvedCode() != builtLanguage_)
                rebuild();
        },
        Qt::QueuedConnection);
}

void ContentView::setRegionBuilder(RegionBuilder builder)
{
    builder_ = std::move(builder);
    if (view_ && builder_)
        builder_(*view_);
}

void ContentView::rebuild()
{
    if (view_) {
        // Hidden now and deleted on the next turn of the event loop, since
        // the signal may come from a control inside it. Not by deleteLater:
        // at launch the saved theme arrives while the window is first shown,
        // before the loop runs, and Qt would then keep the old regions,
        // hidden but still following the model, until the application quits.
        view_->hide();
        QMetaObject::invokeMethod(
            this, [old = QPointer<MainWindowView>(view_)] { delete old.data(); }, Qt::QueuedConnection);
        view_ = nullptr;
    }
    if (!state_)
        return;
    builtLanguage_ = Loc::shared().resolvedCode();
    view_ = new MainWindowView(*state_, UpdateChecker::shared(), this);
    view_->topBar()->onOpenSettings = [] { AppDelegate::openSettings(); };
    view_->topBar()->onShowUpdate = [](const UpdateManifest& manifest) { AppDelegate::showUpdateAlert(manifest); };
    auto* inspector = new Inspector(*state_);
    inspector->menus().openSettingsGeneral = [] { AppDelegate::openSettingsShowingPage(SettingsPage::general); };
    view_->setInspectorBodyView(inspector);
    view_->setStatusFooterView(new StatusFooter(*state_));
    view_->setPreviewView(new CenterStage(*state_));
    view_->setDropOverlayView(new DropOverlay);
    view_->setSidebarView(new Sidebar(*state_));
    view_->setPlayerBarView(new PlayerBar(*state_));
    view_->setGeometry(rect());
    auto* timeline = new TimelinePane(*state_);
    timeline->toolbarSlot()->setView(new TimelineToolbar(*state_));
    view_->setTimelineView(timeline);
    if (builder_)
        builder_(*view_);
    view_->show();
    update();
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit appeared();
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (view_)
        view_->setGeometry(rect());
}

void ContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), T::pageBg());
}

void ContentView::setDropTargeted(bool targeted)
{
    if (state_ && state_->isDropTargeted() != targeted)
        state_->setIsDropTargeted(targeted);
}

void ContentView::dragEnterEvent(QDragEnterEvent* event)
{
    if (localFileURLs(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void ContentView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!localFileURLs(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ContentView::dragLeaveEvent(QDragLeaveEvent* event)
{
    QWidget::dragLeaveEvent(event);
    setDropTargeted(false);
}

void ContentView::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = localFileURLs(event->mimeData());
    if (urls.isEmpty() || !model_) {
        setDropTargeted(false);
        return;
    }
    event->acceptProposedAction();
    // The import clears the targeted state once it has the files; a shell
    // model that does not still leaves no overlay behind.
    model_->handleDrop(urls);
    setDropTargeted(false);
}
