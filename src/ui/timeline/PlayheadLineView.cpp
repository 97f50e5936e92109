/*
 * Draws the playhead line and its head at the x that lineX() derives from the stored time and the
 * layout input. A store signal or apply() replaces one of those two values and requests a repaint.
 */
#include "ui/timeline/PlayheadLineView.h"

#include "store/ThemeStore.h"
#include "ui/timeline/GuidesView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

PlayheadLineView::PlayheadLineView(QWidget* parent) : PlayheadLineView(PlayheadStore::shared(), parent) {}

PlayheadLineView::PlayheadLineView(PlayheadStore& store, QWidget* parent) : QWidget(parent), playhead_(store.value())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The signal precedes the store's own change, so the value is taken from its argument; reading
    // the store here could give the old time.
    connect(&store, &PlayheadStore::valueWillChange, this, [this](double value) {
        playhead_ = value;
        update();
    });
}

void PlayheadLineView::apply(const PlayheadLine& input)
{
    input_ = input;
    update();
}

void PlayheadLineView::paint(QPainter& painter, double x, double lineTop, double height)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    // Line and head share this shifted top: with lineTop 20 and height 100 the line runs from 19
    // to 119.
    const double top = lineTop - 1;
    const QRectF line(x - 0.5, top, 1, height);
    QPainterPath linePath;
    linePath.addRect(line);
    QColor glow = T::glow();
    glow.setAlphaF(glow.alphaF() * 0.6F);
    paintGlow(painter, linePath, glow, 6);
    QLinearGradient gradient(line.topLeft(), line.bottomLeft());
    gradient.setColorAt(0, QColor(255, 255, 255, 230));
    gradient.setColorAt(1, QColor(255, 255, 255, 77));
    painter.fillRect(line, gradient);

    QPainterPath head;
    head.addRoundedRect(QRectF(x - 4.5, top, 9, 12), 2, 2);
    // Worked out from the theme colour again, since glow was already dimmed to 0.6 and scaling it
    // further would give 0.42.
    glow.setAlphaF(T::glow().alphaF() * 0.7F);
    paintGlow(painter, head, glow, 5);
    painter.fillPath(head, T::dot());
    painter.restore();
}

void PlayheadLineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, lineX(), input_.lineTop, input_.height);
}
