/*
 * Draws a fixed-size button with a symbol and a label whose look depends on the pointer. Enter and
 * leave events set hover_, whose signal reaches hoverChanging(); that switches the glow and asks
 * for a repaint, and paintEvent() then reads hover_ to choose fill, border and label colour.
 */
#include "ui/controls/CutButton.h"

#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/controls/Icons.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>

namespace {

constexpr double kHeight = 24;
constexpr double kMargin = 9;
constexpr double kGap = 4;
const QString kSymbol = QStringLiteral("scissors");

double symbolSide()
{
    return icons::sideForFont(12);
}

QFont labelFont()
{
    return T::font(10.5, QFont::Medium);
}

} // namespace

CutButton::CutButton(QWidget* parent) : QAbstractButton(parent), glow_(new QGraphicsDropShadowEffect(this))
{
    setText(L(QStringLiteral("剪切")));
    setToolTip(L(QStringLiteral("在播放头处剪切（Ctrl+K）")));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Measured from the label, so the text has to be set first; a label changed later would need
    // the size set again.
    setFixedSize(sizeHint());
    glow_->setBlurRadius(8 * 2);
    glow_->setOffset(0, 2);
    glow_->setEnabled(false);
    setGraphicsEffect(glow_);
    connect(&hover_, &HoverFlag::onWillChange, this, &CutButton::hoverChanging);
}

QSize CutButton::sizeHint() const
{
    const double textWidth = QFontMetricsF(labelFont()).horizontalAdvance(text());
    // Rounded up so that the label is not cut off: a symbol 12 wide and a text of 21.3 give 9 + 12
    // + 4 + 21.3 + 9 = 55.3, hence 56.
    return QSize(int(std::ceil(kMargin + symbolSide() + kGap + textWidth + kMargin)), int(kHeight));
}

QColor CutButton::labelColour() const
{
    return hover_.on() ? T::onGoldDeep() : T::text2();
}

void CutButton::hoverChanging(bool hovered)
{
    // Fetched at each change, so the glow follows the theme's current gold.
    QColor glow = T::gold();
    glow.setAlphaF(0.45f);
    glow_->setColor(glow);
    glow_->setEnabled(hovered);
    update();
}

void CutButton::paintEvent(QPaintEvent*)
{
    const bool hovered = hover_.on();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (hovered) {
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, T::goldHi());
        fill.setColorAt(1, T::goldMid());
        painter.setBrush(fill);
        painter.setPen(Qt::NoPen);
    } else {
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.055f));
        painter.setPen(QPen(T::line(), 1));
    }
    painter.drawRoundedRect(shape, 5.5, 5.5);

    const QColor colour = labelColour();
    const double side = symbolSide();
    // Centred vertically: a side of 12 starts at (24 - 12) / 2 = 6.
    icons::paint(painter, kSymbol, QRectF(kMargin, (kHeight - side) / 2, side, side), colour);
    painter.setFont(labelFont());
    painter.setPen(colour);
    painter.drawText(QRectF(kMargin + side + kGap, 0, width(), kHeight), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void CutButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    hover_.setOn(true);
}

void CutButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    hover_.setOn(false);
}
