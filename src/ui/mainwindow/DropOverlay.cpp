/*
 * Draws the drop overlay back to front: the dark window and its glow, the dashed frame, then a
 * centred column of emblem, title, subtitle and pills. columnLayout() measures the texts and
 * returns the rectangles; paintEvent() asks for a new layout on each paint and draws into it. The
 * two agree because they share the font helpers, subtitleText() and the constants below, so a
 * change to a font, text or margin must reach both the measuring and the drawing.
 */
#include "ui/mainwindow/DropOverlay.h"

#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/controls/ColourAlpha.h"
#include "ui/controls/Icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>

namespace {

// Plain literal pointers let the table be constexpr. The text is UTF-16 and goes through L()
// wherever it is measured or drawn; the symbol is a Latin-1 icon name.
struct Pill {
    const char16_t* text;
    const char* symbol;
};

constexpr Pill kPills[] = {
    {u"自动按文件名排序", "text.line.first.and.arrowtriangle.forward"},
    {u"重复文件自动跳过", "checkmark.seal"},
    {u"拖入后立刻可裁切", "scissors"},
};

constexpr double kColumnSpacing = 14;
constexpr double kTextSpacing = 6;
constexpr double kPillGap = 14;
constexpr double kPillsExtraTop = 2;
constexpr double kPillSymbolPoints = 8.5;
constexpr double kPillTextPoints = 9.5;
constexpr double kPillInnerSpacing = 5;
constexpr double kPillMarginX = 8;
constexpr double kPillMarginY = 4;

using colours::withAlpha;

QFont titleFont()
{
    return T::font(17, QFont::DemiBold);
}

QFont subtitleFont()
{
    return T::font(11.5);
}

// Measured by columnLayout() and drawn by paintEvent(); one source keeps the drawn string as wide
// as its rectangle.
QString subtitleText()
{
    return L(QStringLiteral("支持 MP4 / MOV / M4V / MTS · H.264 / HEVC / ProRes · 可直接拖入整个文件夹"));
}

// Adds up a pill from left to right: margin 8, symbol, spacing 5, text, margin 8. The height takes
// the taller of symbol and text plus 4 above and below. paintEvent() takes the same constants off
// again to find the text's place.
QSizeF pillSize(const QString& text)
{
    const QFontMetricsF metrics(T::font(kPillTextPoints));
    const double symbol = icons::sideForFont(kPillSymbolPoints);
    const double height = std::max(symbol, metrics.height()) + 2 * kPillMarginY;
    return {2 * kPillMarginX + symbol + kPillInnerSpacing + metrics.horizontalAdvance(text), height};
}

} // namespace

DropOverlay::DropOverlay(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("dropOverlay"));
}

QRectF DropOverlay::frameRect() const
{
    return QRectF(rect()).adjusted(frameInset, frameInset, -frameInset, -frameInset);
}

// Works in two passes, because centring needs the full size before the first part can be placed:
// the first measures the pills and adds up the column's height, the second walks y down and x
// across. The spacings added to y must be the same ones summed in columnHeight, or the column
// drifts off centre.
DropOverlay::Layout DropOverlay::columnLayout() const
{
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF subtitleMetrics(subtitleFont());
    QList<QSizeF> pillSizes;
    double pillsWidth = 0;
    double pillsHeight = 0;
    for (const Pill& pill : kPills) {
        pillSizes.append(pillSize(L(QString::fromUtf16(pill.text))));
        pillsWidth += pillSizes.last().width();
        pillsHeight = std::max(pillsHeight, pillSizes.last().height());
    }
    // Gaps stand only between pills: three pills take two gaps, 2 * 14 = 28.
    pillsWidth += kPillGap * (pillSizes.size() - 1);
    const double titleHeight = titleMetrics.height();
    const double subtitleHeight = subtitleMetrics.height();
    const double columnHeight = emblemHeight + kColumnSpacing + titleHeight + kTextSpacing + subtitleHeight
        + kColumnSpacing + kPillsExtraTop + pillsHeight;

    const double centreX = width() / 2.0;
    // Negative when the widget is shorter than the column, which then runs over the top and bottom
    // edges equally.
    double y = (height() - columnHeight) / 2.0;
    Layout layout;
    layout.emblem = QRectF(centreX - emblemWidth / 2, y, emblemWidth, emblemHeight);
    y += emblemHeight + kColumnSpacing;
    const double titleWidth = titleMetrics.horizontalAdvance(L(QStringLiteral("松开以导入")));
    layout.title = QRectF(centreX - titleWidth / 2, y, titleWidth, titleHeight);
    y += titleHeight + kTextSpacing;
    const double subtitleWidth = subtitleMetrics.horizontalAdvance(subtitleText());
    layout.subtitle = QRectF(centreX - subtitleWidth / 2, y, subtitleWidth, subtitleHeight);
    y += subtitleHeight + kColumnSpacing + kPillsExtraTop;
    double x = centreX - pillsWidth / 2;
    for (const QSizeF& size : pillSizes) {
        // Centres a lower pill within the row's tallest height.
        layout.pills.append(QRectF(QPointF(x, y + (pillsHeight - size.height()) / 2), size));
        x += size.width() + kPillGap;
    }
    return layout;
}

void DropOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    const QColor gold = T::gold();

    // 1. The darkened window and the gold glow from its centre.
    painter.fillRect(area, withAlpha(T::shadow(), 0.9));
    QRadialGradient glow(area.center(), 560);
    // The glow holds 0.12 out to radius 30 and then fades to nothing at 560. QGradient sorts its
    // stops by position, so the order of these calls does not matter.
    glow.setColorAt(30.0 / 560.0, withAlpha(gold, 0.12));
    glow.setColorAt(0, withAlpha(gold, 0.12));
    glow.setColorAt(1, withAlpha(gold, 0));
    painter.fillRect(area, glow);

    // 2. The dashed frame, stroked inside its outline, with a soft glow.
    const QRectF frame = frameRect();
    const double lineWidth = 1.5;
    // A pen straddles its path, so moving the path in by half the line, 0.75, puts the stroke's
    // outer edge on the frame. The radius shrinks by the same amount to keep the corners
    // concentric.
    const QRectF stroke = frame.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    const double strokeRadius = frameRadius - lineWidth / 2;
    // Six faint strokes on one path imitate a blur: widths run from 1.5 + 24 = 25.5 down to 5.5,
    // and they overlap most near the line, so the glow is strongest there and thins outwards.
    for (int ring = 6; ring >= 1; --ring) {
        QPen halo(withAlpha(gold, 0.35 * 0.1), lineWidth + ring * 4.0);
        painter.setPen(halo);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(stroke, strokeRadius, strokeRadius);
    }
    QPen dashes(withAlpha(gold, 0.75), lineWidth);
    // Qt counts dashes in line widths.
    dashes.setDashPattern({12 / lineWidth, 7 / lineWidth});
    // Qt's default square cap would lengthen each dash by half a line width at both ends, turning
    // 12 on and 7 off into 13.5 and 5.5.
    dashes.setCapStyle(Qt::FlatCap);
    painter.setPen(dashes);
    painter.drawRoundedRect(stroke, strokeRadius, strokeRadius);

    // 3. The centred column.
    const Layout layout = columnLayout();
    // The shade is fully faded at 320 from the centre, before the ellipse's left and right ends at
    // 360; above and below, the ellipse itself ends it at 160.
    QRadialGradient shade(layout.emblem.center(), 320);
    shade.setColorAt(0, withAlpha(T::shadow(), 0.85));
    shade.setColorAt(10.0 / 320.0, withAlpha(T::shadow(), 0.85));
    shade.setColorAt(1, withAlpha(T::shadow(), 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawEllipse(layout.emblem);
    const QRectF circle(layout.emblem.center() - QPointF(32, 32), QSizeF(64, 64));
    painter.setBrush(withAlpha(gold, 0.1));
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(gold, 0.28), 1));
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    const double symbol = icons::sideForFont(24);
    icons::paint(painter, QStringLiteral("arrow.down.to.line"),
                 QRectF(circle.center() - QPointF(symbol / 2, symbol / 2), QSizeF(symbol, symbol)), gold);

    painter.setFont(titleFont());
    painter.setPen(T::textOnOverlay());
    painter.drawText(layout.title, Qt::AlignCenter, L(QStringLiteral("松开以导入")));
    painter.setFont(subtitleFont());
    painter.setPen(T::text2());
    painter.drawText(layout.subtitle, Qt::AlignCenter, subtitleText());

    const QColor pillInk = withAlpha(gold, 0.78);
    painter.setFont(T::font(kPillTextPoints));
    // The index also picks the entry in kPills, which holds because columnLayout() appends one
    // rectangle per entry in table order.
    for (qsizetype i = 0; i < layout.pills.size(); ++i) {
        const QRectF pill = layout.pills[i];
        painter.setPen(QPen(withAlpha(gold, 0.18), 1));
        painter.setBrush(withAlpha(gold, 0.07));
        painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
        const double side = icons::sideForFont(kPillSymbolPoints);
        const QRectF symbolRect(pill.left() + kPillMarginX, pill.center().y() - side / 2, side, side);
        icons::paint(painter, QString::fromLatin1(kPills[i].symbol), symbolRect, pillInk);
        painter.setPen(pillInk);
        // What is left after both margins, the symbol and the spacing is the text width that
        // pillSize() measured.
        const QRectF textRect(symbolRect.right() + kPillInnerSpacing, pill.top(),
                              pill.right() - kPillMarginX - symbolRect.right() - kPillInnerSpacing, pill.height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, L(QString::fromUtf16(kPills[i].text)));
    }
}
