/*
 * Draws the time ruler: a faint background, minor and major marks, then the labels. apply() stores
 * new input and asks for a repaint; paintEvent() later passes the stored input to paint(), which
 * gets the tick positions from rulerlayout and works from its arguments alone.
 */
#include "ui/timeline/TimelineRulerView.h"

#include "store/ThemeStore.h"
#include "ui/timeline/RulerLayout.h"

#include <QPainter>

namespace {

QColor white(double alpha)
{
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

} // namespace

TimelineRulerView::TimelineRulerView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TimelineRulerView::apply(const TimelineRuler& input)
{
    // Equal input neither repaints nor raises the count of repaints asked for.
    if (input == input_)
        return;
    input_ = input;
    ++repaintsAsked_;
    update();
}

void TimelineRulerView::paint(QPainter& painter, const TimelineRuler& input)
{
    const double h = input.rulerH;
    painter.save();
    // Minor marks are drawn to the right of their tick, so those of the last one may pass the
    // width.
    painter.setClipRect(QRectF(0, 0, input.width, h));
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRectF(0, 0, input.width, h), white(0.055));

    const rulerlayout::Ruler ruler = rulerlayout::layout(input.start, input.span, input.pps, input.width, input.rate);
    const QColor minorColour = white(0.18);
    const QColor majorColour = white(0.26);
    for (const rulerlayout::Tick& tick : ruler.ticks) {
        // The half point centres each mark: a tick at 100 with spacing 10 gets marks around 110,
        // 120 and so on.
        for (int j = 1; j <= ruler.minorCount; ++j)
            painter.fillRect(QRectF(tick.x + ruler.minorSpacing * j - 0.5, h - 5, 1, 3), minorColour);
        painter.fillRect(QRectF(tick.x - 0.5, h - 7, 1, 5), majorColour);
    }
    painter.setFont(T::mono(8.5));
    painter.setPen(T::rulerLabel());
    // drawText() places the baseline, so the ascent is added to bring the label's top to 4.
    const QFontMetricsF metrics(painter.font());
    for (const rulerlayout::Tick& tick : ruler.ticks) {
        if (tick.label.isEmpty())
            continue;
        // The label's box starts 4 points down, at its natural size.
        painter.drawText(QPointF(tick.labelX, 4 + metrics.ascent()), tick.label);
    }
    painter.restore();
}

void TimelineRulerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, input_);
}
