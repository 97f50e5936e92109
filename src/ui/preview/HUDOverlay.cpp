/*
 * Turns a source into one line of text and draws it in a rounded, half-transparent chip. setItem()
 * stores the text first, because sizeHint() measures it and the widget then resizes itself to that
 * hint; painting only draws the stored text.
 */
#include "ui/preview/HUDOverlay.h"

#include "model/ModelRecords.h"
#include "store/DisplayName.h"
#include "store/Loc.h"
#include "store/ThemeStore.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

constexpr double kPointSize = 9;
constexpr double kMarginX = 8;
constexpr double kMarginY = 4;
constexpr double kRadius = 6;

} // namespace

HUDOverlay::HUDOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("hudChip"));
}

QString HUDOverlay::infoChip(const SourceItem& item)
{
    const QString dot = QStringLiteral(" · ");
    const TrackInfo& video = item.info().video;
    QString rate = QString::fromStdString(item.frameRate().shortLabel()) + QLatin1Char('p');
    if (item.isVFR())
        rate += QStringLiteral(" VFR");
    return displayname::isolated(item.fileName()) + dot + QString::number(video.width) + QStringLiteral("×") + QString::number(video.height)
        + dot + rate + dot + QString::fromStdString(video.codecName);
}

void HUDOverlay::setItem(const SourceItem& item)
{
    text_ = infoChip(item);
    setToolTip(item.isVFR() ? L(QStringLiteral("可变帧率（VFR）素材：帧号按名义帧率显示，切点仍按时间精确落位")) : QString());
    updateGeometry();
    // updateGeometry() only informs a layout; the chip sets its own size so that it also fits
    // where no layout manages it.
    resize(sizeHint());
    update();
}

QSize HUDOverlay::sizeHint() const
{
    const QFontMetricsF metrics(T::mono(kPointSize));
    // Rounded up so the text is not cut: a text 120.3 points wide gives 136.3, so 137.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 2 * kMarginX)),
                 static_cast<int>(std::ceil(metrics.height() + 2 * kMarginY)));
}

void HUDOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = T::well();
    fill.setAlphaF(fill.alphaF() * 0.46f);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.1f), 1));
    painter.setBrush(fill);
    // The path lies half a point inside the edge, so its radius is 5.5 to give the border an outer
    // radius of 6.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    painter.setFont(T::mono(kPointSize));
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.8f));
    // The right side gives back one point of margin, as slack for rounding in the text width.
    painter.drawText(QRectF(rect()).adjusted(kMarginX, 0, -kMarginX + 1, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
}
