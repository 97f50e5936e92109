/*
 * Draws a switch and pairs it with a title. Only a left click released inside the switch inverts
 * the value and emits a signal, which the row passes on. Setting the value from code repaints
 * without a signal, so an owner can answer a change by calling setOn() without starting a loop.
 */
#include "ui/controls/ToggleRow.h"

#include "store/ThemeStore.h"
#include "ui/controls/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

ToggleSwitch::ToggleSwitch(bool on, QWidget* parent) : QWidget(parent), on_(on)
{
    setFixedSize(30, 17);
    setCursor(Qt::PointingHandCursor);
}

void ToggleSwitch::setOn(bool on)
{
    if (on_ == on)
        return;
    on_ = on;
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(0, 0, 30, 17);
    if (on_) {
        QLinearGradient fill(track.topLeft(), track.topRight());
        fill.setColorAt(0, T::goldDeep());
        fill.setColorAt(1, T::gold());
        painter.setBrush(fill);
    } else {
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.09f));
    }
    painter.drawRoundedRect(track, 8.5, 8.5);

    // Leaves 2 points beside the knob at either end: on, it starts at 30 - 2 - 13 = 15 and ends at
    // 28; off, it starts at 2.
    const double knobX = on_ ? track.right() - 2 - 13 : 2;
    painter.setBrush(on_ ? T::iconBright() : T::text4());
    painter.drawEllipse(QRectF(knobX, 2, 13, 13));
}

void ToggleSwitch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Accepting claims the press, which would otherwise go on to the parent widget.
    event->accept();
}

void ToggleSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    // Stored before the signal, so a slot that reads isOn() gets the new value and may set it
    // back.
    on_ = !on_;
    update();
    emit toggled(on_);
}

ToggleRow::ToggleRow(const QString& title, bool on, QWidget* parent)
    : QWidget(parent), title_(plainLabel(title, T::font(11.5), T::text4(), this)), switch_(new ToggleSwitch(on, this))
{

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    connect(switch_, &ToggleSwitch::toggled, this, &ToggleRow::toggled);
}

bool ToggleRow::isOn() const
{
    return switch_->isOn();
}

void ToggleRow::setOn(bool on)
{
    switch_->setOn(on);
}
