/*
 * Draws a small toolbar button and turns mouse events into clicks. Each handler passes its event
 * to state_, whose answer decides whether to repaint, and painting derives the colours from state_
 * again. tracking_ links a left press to its moves and release, so a release without an accepted
 * press runs nothing.
 */
#include "ui/timeline/ZoomNSButton.h"

#include "store/ThemeStore.h"
#include "ui/controls/Icons.h"
#include "ui/controls/WindowEdge.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr double kIconSide = 12;
constexpr double kCornerRadius = 6;

} // namespace

ZoomNSButton::ZoomNSButton(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

ZoomNSButton::ZoomNSButton(const QString& symbol, const QString& tip, std::function<void()> onClick,
                           QWidget* parent)
    : ZoomNSButton(parent)
{
    symbol_ = symbol;
    setToolTip(tip);
    action = std::move(onClick);
}

void ZoomNSButton::setSymbol(const QString& symbol)
{
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    update();
}

void ZoomNSButton::setTitle(const QString& title)
{
    if (title == title_)
        return;
    title_ = title;
    update();
}

void ZoomNSButton::setPrimary(bool primary)
{
    if (primary == primary_)
        return;
    primary_ = primary;
    update();
}

void ZoomNSButton::setButtonEnabled(bool enabled)
{
    if (enabled == state_.enabled)
        return;
    state_.enabled = enabled;
    // Both flags are cleared directly because the pointer may stay inside, so no leave event would
    // come to do it.
    if (!enabled) {
        // A button disabled under the pointer (undo used up its steps) must
        // not keep the hovered look it can no longer act on.
        state_.isHovering = false;
        state_.isPressed = false;
    }
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ZoomNSButton::restyle(bool changed)
{
    if (changed)
        update();
}

void ZoomNSButton::paintEvent(QPaintEvent*)
{
    const ZoomButtonColours look = colours();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-wide pen is centred on the outline, so the half-unit inset keeps the border inside the
    // widget: 26 × 22 leaves a 25 × 21 face.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(look.border, 1));
    painter.setBrush(look.background);
    painter.drawRoundedRect(face, kCornerRadius, kCornerRadius);
    // A title replaces the symbol. Its colour depends on primary_ alone, while the face behind it
    // still follows the press and hover state.
    if (!title_.isEmpty()) {
        painter.setPen(primary_ ? T::onGoldDeep() : T::zoomText());
        painter.setFont(T::font(10.5, QFont::Medium));
        painter.drawText(rect(), Qt::AlignCenter, title_);
        return;
    }
    const QRectF iconRect((width() - kIconSide) / 2, (height() - kIconSide) / 2, kIconSide, kIconSide);
    icons::paint(painter, symbol_, iconRect, look.tint);
}

void ZoomNSButton::mousePressEvent(QMouseEvent* event)
{
    // An ignored press goes on to the parent widget, and tracking_ stays false, so the moves and
    // release that follow do nothing here.
    if (event->button() != Qt::LeftButton || passesToWindowEdge(event, this)) {
        event->ignore();
        return;
    }
    tracking_ = true;
    restyle(state_.press());
}

void ZoomNSButton::mouseMoveEvent(QMouseEvent* event)
{
    if (tracking_)
        restyle(state_.dragTo(rect().contains(event->position().toPoint())));
}

void ZoomNSButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go of another button during a left press must not end the press.
    if (!tracking_ || event->button() != Qt::LeftButton)
        return;
    tracking_ = false;
    const bool runs = state_.release(rect().contains(event->position().toPoint()));
    update();
    if (runs && action) {
        // The action may rebuild the view that owns this button.
        const std::function<void()> run = action;
        // The copy keeps the callable alive even if the button is destroyed during the call. Touch
        // no member after this line.
        run();
    }
}

void ZoomNSButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    restyle(state_.enter());
}

void ZoomNSButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    restyle(state_.exit());
}
