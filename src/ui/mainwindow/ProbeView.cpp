/*
 * Turns scroll bar signals and resize events of a scroll area into calls of report, which reads
 * offset and heights anew each time. One change may raise several of these, so the callback must
 * cope with repeated values.
 */
#include "ui/mainwindow/ProbeView.h"

#include "diagnostics/ScrollLog.h"

#include <QEvent>
#include <QScrollBar>
#include <cmath>

namespace {

QString whole(double value)
{
    // Casting drops the fraction, 12.9 to 12 and -3.7 to -3; infinity and NaN become 0 because
    // casting them is undefined.
    return QString::number(std::isfinite(value) ? static_cast<qint64>(value) : 0);
}

} // namespace

ProbeView::ProbeView(QScrollArea* area, Update onUpdate) : QObject(area), area_(area), onUpdate_(std::move(onUpdate))
{
    if (area == nullptr)
        return;
    QScrollBar* bar = area->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ProbeView::report);
    connect(bar, &QScrollBar::rangeChanged, this, &ProbeView::report);
    // A content shorter than the visible part changes no scroll range when
    // it grows or shrinks: its own resize is the only sign.
    area->viewport()->installEventFilter(this);
    // Only the content widget present now is watched, so it has to be set before the probe is
    // made.
    if (area->widget() != nullptr)
        area->widget()->installEventFilter(this);
}

QString ProbeView::reportLine(double offset, double contentHeight, double viewportHeight)
{
    return QStringLiteral("report off=") + whole(offset) + QStringLiteral(" content=") + whole(contentHeight)
           + QStringLiteral(" viewport=") + whole(viewportHeight);
}

void ProbeView::report()
{
    if (area_.isNull())
        return;
    const double offset = area_->verticalScrollBar()->value();
    const double content = area_->widget() != nullptr ? area_->widget()->height() : 0;
    const double viewport = area_->viewport()->height();
    ScrollLog::log(reportLine(offset, content, viewport));
    if (onUpdate_)
        onUpdate_(offset, content, viewport);
}

bool ProbeView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && !area_.isNull()
        && (watched == area_->viewport() || watched == area_->widget()))
        report();
    // False lets the event go on to the widget, which still has to handle its own resize.
    return false;
}
