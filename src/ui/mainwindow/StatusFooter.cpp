/*
 * Paints the footer under the inspector: a divider, a status line with a coloured dot, and a row
 * with the selection's summary on the left and the total duration on the right. Model signals lead
 * through scheduleRefresh to refresh, which copies the model's values into members; painting and
 * the tooltip then use those copies only. The row positions come from small geometry methods
 * shared by the size hint, the drawing and the tooltip's hit test, so a changed constant moves
 * them together.
 */
#include "ui/mainwindow/StatusFooter.h"

#include "model/AppState.h"
#include "model/MediaAssets.h"
#include "store/ThemeStore.h"
#include "ui/controls/Hairline.h"
#include "ui/mainwindow/InspectorLabels.h"
#include "ui/controls/PlainToolTip.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

namespace {

// The inspector's spacing above the footer and the footer's own top padding.
constexpr double kTop = 10 + 8;
constexpr double kDividerPad = 2;
constexpr double kRowSpacing = 4;
constexpr double kPadX = 15;
constexpr double kPadBottom = 13;
constexpr double kDot = 4;
constexpr double kDotSpacing = 5;
constexpr double kSummarySpacing = 6;
constexpr double kSummaryGap = 8;
constexpr double kStatusPoints = 9.5;
constexpr double kSummaryPoints = 10;

double statusRowHeight()
{
    return std::max(kDot, QFontMetricsF(T::font(kStatusPoints)).height());
}

// The summary and the total use different fonts on one row, so the taller of the two decides.
double summaryRowHeight()
{
    return std::max(QFontMetricsF(T::font(kSummaryPoints)).height(), QFontMetricsF(T::mono(kSummaryPoints)).height());
}

} // namespace

// The signals only cover later changes, so the constructor ends with a direct refresh to fill the
// first values.
StatusFooter::StatusFooter(AppState& state, QWidget* parent)
    : QWidget(parent), state_(&state), divider_(new Hairline(Hairline::Strength::normal, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    AppState* model = &state;
    connect(model, &AppState::statusWillChange, this, &StatusFooter::scheduleRefresh);
    connect(model, &AppState::isBusyWillChange, this, &StatusFooter::scheduleRefresh);
    connect(model, &AppState::selectionWillChange, this, &StatusFooter::scheduleRefresh);
    connect(model, &AppState::primaryIDWillChange, this, &StatusFooter::scheduleRefresh);
    connect(model, &AppState::sourcesWillChange, this, &StatusFooter::scheduleRefresh);
    refresh();
}

QSize StatusFooter::minimumSizeHint() const
{
    // Has to add up the same parts as statusRowTop and summaryRowTop, then the bottom padding. The
    // vertical policy is fixed, so this is the height the footer gets from a layout.
    const double height = kTop + kDividerPad + 1 + kRowSpacing + statusRowHeight() + kRowSpacing + summaryRowHeight()
                          + kPadBottom;
    // Only the side padding counts as width: long texts are shortened and never force the panel
    // wider.
    return QSize(int(kPadX * 2), int(std::ceil(height)));
}

QSize StatusFooter::sizeHint() const
{
    return minimumSizeHint();
}

double StatusFooter::statusRowTop() const
{
    // 18 + 2 + 1 + 4 = 25 points; the 1 is the divider's own height.
    return kTop + kDividerPad + 1 + kRowSpacing;
}

double StatusFooter::summaryRowTop() const
{
    return statusRowTop() + statusRowHeight() + kRowSpacing;
}

QColor StatusFooter::dotColour() const
{
    return busy_ ? T::gold() : T::teal();
}

QRectF StatusFooter::dotRect() const
{
    return QRectF(kPadX, statusRowTop() + (statusRowHeight() - kDot) / 2.0, kDot, kDot);
}

QRectF StatusFooter::statusTextRect() const
{
    // The text starts at 15 + 4 + 5 = 24. In a footer 300 points wide it gets 261, and a very
    // narrow one gives 0 instead of a negative width.
    const double left = kPadX + kDot + kDotSpacing;
    return QRectF(left, statusRowTop(), std::max(0.0, width() - kPadX - left), statusRowHeight());
}

QString StatusFooter::shownStatusText() const
{
    return QFontMetricsF(T::font(kStatusPoints)).elidedText(status_, Qt::ElideMiddle, statusTextRect().width());
}

// Only places a request, since reading the model inside the signal would still give the old
// values.
void StatusFooter::scheduleRefresh()
{
    // The model announces a change before it stores it.
    refreshLater_.request();
}

void StatusFooter::refreshNow()
{
    refresh();
}

void StatusFooter::refresh()
{
    // Without a model the last values stay on show.
    if (!state_)
        return;
    status_ = state_->status();
    busy_ = state_->isBusy();
    summary_ = inspectorlabels::selectionSummary(*state_, [this](const QString& path) {
        // A path's size text is read once and then taken from the cache, so frequent status
        // changes do not go back to the disk. A reader set in readFileSize takes the place of the
        // default one.
        auto found = sizes_.constFind(path);
        if (found == sizes_.constEnd())
            found = sizes_.insert(path, readFileSize ? readFileSize(path) : MediaAssets::fileSizeText(path));
        return *found;
    });
    total_ = inspectorlabels::totalDuration(*state_);
    update();
}

void StatusFooter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Sits at y = 20, the same place the row positions assume.
    divider_->setGeometry(0, int(kTop + kDividerPad), width(), 1);
}

bool StatusFooter::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Shows the full status, which the painted line may have shortened in the middle; anywhere
        // else in the footer an open tooltip is closed.
        if (statusTextRect().contains(help->pos()) && !status_.isEmpty())
            QToolTip::showText(help->globalPos(), plainToolTip(status_), this);
        else
            QToolTip::hideText();
        // Handled in both cases, so QWidget's own tooltip code does not run as well.
        return true;
    }
    return QWidget::event(event);
}

void StatusFooter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The dot glows in its own colour.
    const QRectF dot = dotRect();
    const QColor colour = dotColour();
    // Larger, fainter discs go first and the smaller ones build up over them: alpha 0.096 at
    // radius 6, up to 0.384 at radius 3.
    for (int ring = 4; ring >= 1; --ring) {
        QColor glow = colour;
        glow.setAlphaF(0.8f * 0.12f * float(5 - ring));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(dot.center(), kDot / 2.0 + ring, kDot / 2.0 + ring);
    }
    painter.setBrush(colour);
    painter.drawEllipse(dot);

    painter.setFont(T::font(kStatusPoints));
    painter.setPen(T::text3());
    // Not cut to the row: an underscore of a file name hangs below the
    // font's descent in some fonts and would vanish.
    painter.drawText(statusTextRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, shownStatusText());

    const QFont totalFont = T::mono(kSummaryPoints);
    // Measured first because the total is shown in full and the summary gets what remains.
    const double totalWidth = QFontMetricsF(totalFont).horizontalAdvance(total_);
    const QRectF row(kPadX, summaryRowTop(), std::max(0.0, width() - kPadX * 2), summaryRowHeight());
    painter.setFont(totalFont);
    painter.setPen(T::textSoft());
    painter.drawText(QRectF(row.right() - totalWidth - 1, row.top(), totalWidth + 1, row.height()),
        Qt::AlignRight | Qt::AlignVCenter, total_);

    const QFont summaryFont = T::font(kSummaryPoints);
    // With a footer 300 wide the row is 270; a total of 50 leaves 270 - 50 - 12 - 8 = 200 for the
    // summary. When the total takes up the row, the summary shrinks to nothing.
    const double summaryWidth = std::max(0.0, row.width() - totalWidth - kSummarySpacing * 2 - kSummaryGap);
    painter.setFont(summaryFont);
    painter.drawText(QRectF(row.left(), row.top(), summaryWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(summaryFont).elidedText(summary_, Qt::ElideRight, summaryWidth));
}
