/*
 * Draws a capsule with two halves and reports which half was clicked. Widths come from the
 * translated titles, and halfRect() serves both painting and hit testing, so the clickable area is
 * the drawn one. A click does not move the highlight by itself: it calls onChange, and the
 * highlight moves when setMode() is called with the new mode.
 */
#include "ui/preview/PlayModeSwitch.h"

#include "store/Loc.h"
#include "store/ThemeStore.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {

constexpr double kOuterPadding = 2;
constexpr double kSpacing = 2;
constexpr double kPadX = 7;
constexpr double kPadY = 3;

QFont titleFont()
{
    return T::font(10);
}

} // namespace

PlayModeSwitch::PlayModeSwitch(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PlayModeSwitch::setMode(AppState::PlayMode mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    update();
}

// Any mode other than whole gets the segment title.
QString PlayModeSwitch::title(AppState::PlayMode mode) const
{
    return mode == AppState::PlayMode::whole ? L(QStringLiteral("整条")) : L(QStringLiteral("本段"));
}

// The text is rounded up before the padding is added: 20.3 becomes 21, and with 7 on either side
// 35.
double PlayModeSwitch::halfWidth(AppState::PlayMode mode) const
{
    return std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(title(mode))) + 2 * kPadX;
}

QSize PlayModeSwitch::sizeHint() const
{
    const double textHeight = std::ceil(QFontMetricsF(titleFont()).height());
    // Two halves of 35 give 4 + 35 + 2 + 35 = 76. halfRect() places the halves with the same
    // terms.
    const double width = 2 * kOuterPadding + halfWidth(AppState::PlayMode::whole) + kSpacing +
                         halfWidth(AppState::PlayMode::segment);
    return QSize(int(std::ceil(width)), int(textHeight + 2 * kPadY + 2 * kOuterPadding));
}

QRectF PlayModeSwitch::halfRect(AppState::PlayMode mode) const
{
    // The height follows the widget's real size, while the widths follow the text alone.
    const double h = height() - 2 * kOuterPadding;
    const double wholeWidth = halfWidth(AppState::PlayMode::whole);
    if (mode == AppState::PlayMode::whole)
        return QRectF(kOuterPadding, kOuterPadding, wholeWidth, h);
    return QRectF(kOuterPadding + wholeWidth + kSpacing, kOuterPadding, halfWidth(AppState::PlayMode::segment), h);
}

void PlayModeSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.055f));
    painter.setPen(QPen(T::line(), 1));
    painter.drawRoundedRect(outer, outer.height() / 2, outer.height() / 2);
    painter.setFont(titleFont());
    for (AppState::PlayMode mode : {AppState::PlayMode::whole, AppState::PlayMode::segment}) {
        const QRectF half = halfRect(mode);
        const bool selected = mode == mode_;
        // Only the selected half has a fill, and it is drawn before its title so the text stays on
        // top.
        if (selected) {
            QLinearGradient fill(half.topLeft(), half.bottomLeft());
            fill.setColorAt(0, T::goldHi());
            fill.setColorAt(1, T::goldMid());
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(half, half.height() / 2, half.height() / 2);
        }
        painter.setPen(selected ? T::onGold() : T::text3());
        painter.drawText(half, Qt::AlignCenter, title(mode));
    }
}

void PlayModeSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A release on the outer padding or in the gap between the halves does nothing. A click on the
    // half already selected is still reported, so the receiver must cope with an unchanged mode.
    for (AppState::PlayMode mode : {AppState::PlayMode::whole, AppState::PlayMode::segment}) {
        if (halfRect(mode).contains(event->position()) && onChange) {
            onChange(mode);
            return;
        }
    }
}
