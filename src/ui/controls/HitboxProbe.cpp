/*
 * Overlays a view with an outline and a name when an environment variable asks for it. The probe
 * is a child of the view it marks and also filters that view's events, which is how it keeps the
 * view's size and stays on top when siblings are added.
 */
#include "ui/controls/HitboxProbe.h"

#include "store/ThemeStore.h"

#include <QEvent>
#include <QPainter>

HitboxProbe* HitboxProbe::apply(QWidget* view, const QColor& color, const QString& name)
{
    if (view == nullptr || qEnvironmentVariable("HITBOX") != QLatin1String("1"))
        return nullptr;
    return new HitboxProbe(view, color, name);
}

HitboxProbe::HitboxProbe(QWidget* view, const QColor& color, const QString& name)
    : QWidget(view), color_(color), name_(name)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(view->rect());
    raise();
    view->installEventFilter(this);
    // A child created under a parent that is already visible stays hidden until it is shown
    // explicitly.
    show();
}

bool HitboxProbe::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != parentWidget())
        return false;
    if (event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // A child made later would stack above the outline.
    else if (event->type() == QEvent::ChildAdded)
        raise();
    // Answering false lets the view handle its event as usual; the probe just observes.
    return false;
}

void HitboxProbe::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inside the bounds: half the stroke in from each edge.
    const double half = strokeWidth / 2;
    painter.setPen(QPen(color_, strokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
    painter.setFont(T::font(labelPoints));
    painter.drawText(rect().adjusted(labelPadding, labelPadding, -labelPadding, -labelPadding),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name_);
}
