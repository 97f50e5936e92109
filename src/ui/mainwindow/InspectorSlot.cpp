/*
 * Stacks two slots in one column and gives the footer its height first, the body what is left. A
 * new view, a resize and a layout request from the footer all end in layoutColumn.
 */
#include "ui/mainwindow/InspectorSlot.h"

#include "store/ThemeStore.h"
#include "ui/controls/RegionSlot.h"

#include <QEvent>
#include <QPainter>

InspectorSlot::InspectorSlot(QWidget* parent)
    : QWidget(parent), body_(new RegionSlot(nullptr, this)), footer_(new RegionSlot(nullptr, this))
{
    // The filter sits on the slot, not on its view, so it stays in place when the view is
    // replaced.
    footer_->installEventFilter(this);
}

void InspectorSlot::setBodyView(QWidget* view)
{
    body_->setView(view);
    layoutColumn();
}

void InspectorSlot::setStatusFooterView(QWidget* view)
{
    footer_->setView(view);
    layoutColumn();
}

void InspectorSlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), T::panel());
}

void InspectorSlot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutColumn();
}

bool InspectorSlot::eventFilter(QObject* watched, QEvent* event)
{
    // The footer's view asked for another height.
    if (watched == footer_ && event->type() == QEvent::LayoutRequest)
        layoutColumn();
    return QWidget::eventFilter(watched, event);
}

void InspectorSlot::layoutColumn()
{
    const QWidget* footerView = footer_->view();
    // With a height of 700 and a hint of 60 the body gets 640; in a column only 40 high the footer
    // takes all 40 and the body 0. Without a footer view the body fills the column.
    const int footerHeight = footerView != nullptr ? std::min(height(), footerView->sizeHint().height()) : 0;
    body_->setGeometry(0, 0, width(), height() - footerHeight);
    footer_->setGeometry(0, height() - footerHeight, width(), footerHeight);
}
