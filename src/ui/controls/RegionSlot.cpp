/*
 * Swaps the child widget that fills this one and resizes it along with the slot.
 */
#include "ui/controls/RegionSlot.h"

RegionSlot::RegionSlot(QWidget* placeholder, QWidget* parent) : QWidget(parent)
{
    setView(placeholder);
}

void RegionSlot::setView(QWidget* view)
{
    if (view_ == view)
        return;
    if (view_) {
        view_->hide();
        // Deferred deletion lets the old view finish if the swap came from its own event handler.
        view_->deleteLater();
    }
    view_ = view;
    if (view != nullptr) {
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
    }
}

void RegionSlot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (view_)
        view_->setGeometry(rect());
}
