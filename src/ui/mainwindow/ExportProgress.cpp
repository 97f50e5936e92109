/*
 * Draws the export progress and the button that cancels it. The progress view stores only a label
 * and two counts; the fraction, the counter text and the fill are worked out from them through
 * inspectorlabels whenever they are asked for, so they cannot fall out of step with the counts.
 * Its setters only request a repaint.
 */
#include "ui/mainwindow/ExportProgress.h"

#include "store/ThemeStore.h"
#include "ui/mainwindow/InspectorLabels.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

constexpr double kTopPadding = 2;
constexpr double kBarHeight = 3;
constexpr double kSpacing = 4;
constexpr double kLabelPoints = 9.5;
constexpr double kCancelPadY = 7;
constexpr double kCancelRadius = 7;

// The label and the counter share a row but use different fonts, so the taller one sets its
// height. sizeHint() and paintEvent() both rely on this value.
double labelHeight()
{
    return std::max(QFontMetricsF(T::font(kLabelPoints)).height(), QFontMetricsF(T::mono(kLabelPoints)).height());
}

} // namespace

ExportProgressView::ExportProgressView(QWidget* parent) : QWidget(parent)
{
    // The fixed vertical policy holds the view at sizeHint()'s height while the width follows the
    // column.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ExportProgressView::setLabel(const QString& label)
{
    label_ = label;
    update();
}

// The inspector passes the counts on every refresh, so unchanged ones return early and cost no
// repaint.
void ExportProgressView::setCounts(int64_t done, int64_t total)
{
    if (done == done_ && total == total_)
        return;
    done_ = done;
    total_ = total;
    update();
}

double ExportProgressView::fraction() const
{
    return inspectorlabels::progressFraction(done_, total_);
}

QString ExportProgressView::counterText() const
{
    return inspectorlabels::progressCounter(done_, total_);
}

QRectF ExportProgressView::barRect() const
{
    return QRectF(0, kTopPadding, width(), kBarHeight);
}

// On a bar 200 wide, 1 of 4 done gives a fill of 50; 0 done still gives the minimum of 4.
QRectF ExportProgressView::fillRect() const
{
    const QRectF bar = barRect();
    return QRectF(bar.left(), bar.top(), inspectorlabels::progressFillWidth(bar.width(), fraction()), bar.height());
}

QSize ExportProgressView::sizeHint() const
{
    return QSize(80, int(std::ceil(kTopPadding + kBarHeight + kSpacing + labelHeight())));
}

void ExportProgressView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF bar = barRect();
    const double radius = bar.height() / 2.0;
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.05f));
    painter.drawRoundedRect(bar, radius, radius);
    QColor fill = T::gold();
    fill.setAlphaF(0.85f);
    painter.setBrush(fill);
    painter.drawRoundedRect(fillRect(), radius, radius);

    const QRectF labelRow(0, bar.bottom() + kSpacing, width(), labelHeight());
    painter.setPen(T::text3());
    painter.setFont(T::font(kLabelPoints));
    painter.drawText(labelRow, Qt::AlignLeft | Qt::AlignVCenter, label_);
    painter.setFont(T::mono(kLabelPoints));
    painter.drawText(labelRow, Qt::AlignRight | Qt::AlignVCenter, counterText());
}

CancelExportButton::CancelExportButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setFont(T::font(11.5, QFont::Medium));
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The width is the bare text without side padding, as the button is meant to stretch; the height
// adds 7 above and below.
QSize CancelExportButton::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height() + kCancelPadY * 2)));
}

QSize CancelExportButton::sizeHint() const
{
    return minimumSizeHint();
}

void CancelExportButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = T::gold();
    background.setAlphaF(0.14f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(rect()), kCancelRadius, kCancelRadius);
    painter.setPen(T::gold());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
