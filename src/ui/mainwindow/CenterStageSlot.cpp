/*
 * Places two slots by hand inside a panel, without a layout. Resizing this widget resizes the
 * panel, whose resize event is caught by the event filter and leads to layoutPanel(). A layout
 * request in the bar's slot leads there too, since the bar's height comes from its view's size
 * hint.
 */
#include "ui/mainwindow/CenterStageSlot.h"

#include "ui/controls/Panel.h"
#include "ui/controls/RegionSlot.h"

#include <QEvent>

CenterStageSlot::CenterStageSlot(QWidget* parent)
    : QWidget(parent), panel_(new Panel(13, false, this)), preview_(new RegionSlot(nullptr, panel_)),
      playerBar_(new RegionSlot(nullptr, panel_))
{
    panel_->installEventFilter(this);
    // The bar's slot follows the height its view asks for.
    playerBar_->installEventFilter(this);
    playerBar_->hide();
}

// A bar 60 high in a panel of 800 by 450 gets x 14, y 450 - 10 - 60 = 380 and width 800 - 28 =
// 772.
QRect CenterStageSlot::playerBarRect(const QSize& panelSize, int barHeight)
{
    const int width = std::max(0, panelSize.width() - 2 * playerBarSideInset);
    return QRect(playerBarSideInset, panelSize.height() - playerBarBottomInset - barHeight, width, barHeight);
}

void CenterStageSlot::setPreviewView(QWidget* view)
{
    preview_->setView(view);
    playerBar_->raise();
}

void CenterStageSlot::setPlayerBarView(QWidget* view)
{
    playerBar_->setView(view);
    layoutPanel();
}

void CenterStageSlot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    panel_->setGeometry(rect().adjusted(padding, padding, -padding, -padding));
}

bool CenterStageSlot::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == panel_ && event->type() == QEvent::Resize) ||
        (watched == playerBar_ && event->type() == QEvent::LayoutRequest))
        layoutPanel();
    // The events are only observed here; the panel and the slot still handle them.
    return QWidget::eventFilter(watched, event);
}

void CenterStageSlot::layoutPanel()
{
    preview_->setGeometry(panel_->rect());
    QWidget* bar = playerBar_->view();
    // An empty slot is hidden so that it does not take clicks meant for the preview.
    playerBar_->setVisible(bar != nullptr);
    if (bar != nullptr) {
        playerBar_->setGeometry(playerBarRect(panel_->size(), bar->sizeHint().height()));
        playerBar_->raise();
    }
}
