/*
 * Shows the probe's summary text on a small plate that sizes itself to the text. A probe signal or
 * a font or style change leads to refresh(), which resizes the widget if needed, tells the parent
 * through resized() and repaints. Whether the HUD is on is fixed at construction; while off, its
 * text and size are empty.
 */
#include "ui/timeline/PerfHUD.h"

#include "diagnostics/PerfProbe.h"
#include "store/ThemeStore.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

constexpr double kFontSize = 9;
constexpr double kPadX = 6;
constexpr double kPadY = 3;
constexpr double kRadius = 4;
constexpr double kPlateOpacity = 0.55;

QFont hudFont()
{
    return T::mono(kFontSize);
}

} // namespace

PerfHUD::PerfHUD(QWidget* parent) : PerfHUD(PerfProbe::shared(), PerfProbe::hudVisible(), parent) {}

PerfHUD::PerfHUD(PerfProbe& probe, bool visible, QWidget* parent) : QWidget(parent), probe_(probe), visible_(visible)
{
    setObjectName(QStringLiteral("perfHUD"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setVisible(visible_);
    // A HUD that is off makes no connections, so probe updates cost it nothing.
    if (visible_) {
        connect(&probe_, &PerfProbe::textChanged, this, &PerfHUD::refresh);
        connect(&ThemeStore::shared(), &ThemeStore::themeChanged, this, qOverload<>(&QWidget::update));
    }
    // Gives the first size before the probe has signalled. Nobody can be connected to resized()
    // yet, so the parent must place the HUD itself the first time.
    refresh();
}

QString PerfHUD::displayedText() const
{
    if (!visible_)
        return {};
    return probe_.text().isEmpty() ? QStringLiteral("perf…") : probe_.text();
}

QSize PerfHUD::sizeHint() const
{
    if (!visible_)
        return {0, 0};
    const QFontMetricsF metrics(hudFont());
    // Rounded up so that a fractional width does not cut the text; paintEvent() takes the same
    // padding off again.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(displayedText()) + 2 * kPadX)),
                 static_cast<int>(std::ceil(metrics.height() + 2 * kPadY)));
}

QRect PerfHUD::frameIn(const QRect& bounds, QSize size, int top, int trailing, Qt::LayoutDirection direction)
{
    // In bounds 800 wide starting at 0, a plate 100 wide with trailing 8 goes to x 692, or to 8 in
    // a right-to-left layout.
    const int x = direction == Qt::RightToLeft ? bounds.left() + trailing
                                               : bounds.left() + bounds.width() - trailing - size.width();
    return QRect(QPoint(x, bounds.top() + top), size);
}

void PerfHUD::refresh()
{
    const QSize size = sizeHint();
    // resized() follows the resize, so a listener reads the new size. Text of equal size skips
    // this but still needs the repaint below.
    if (size != this->size()) {
        resize(size);
        emit resized();
    }
    update();
}

void PerfHUD::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        refresh();
}

void PerfHUD::paintEvent(QPaintEvent*)
{
    if (!visible_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    QColor black(Qt::black);
    // Only the plate's colour is made translucent, so the text keeps its full strength.
    black.setAlphaF(kPlateOpacity);
    painter.fillPath(plate, black);
    painter.setFont(hudFont());
    painter.setPen(T::gold());
    painter.drawText(QRectF(rect()).adjusted(kPadX, kPadY, -kPadX, -kPadY), Qt::AlignLeft | Qt::AlignVCenter,
                     displayedText());
}
