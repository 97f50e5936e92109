/*
 * Measures and paints one list row and wires its input layer to the model. The static measuring
 * methods come first: the list takes a row's height from them before any widget exists, then
 * passes the widget a SourceRowItem through setRowItem, which stores it, asks for a repaint when
 * needed and refills the input layer's callbacks. Painting reads the stored item, not the model:
 * textBlock works out the positions, and the paint methods draw at them. Measuring and painting
 * have to share the same fonts, gaps and one-line test, or the text no longer fits the height the
 * list reserved.
 */
#include "ui/mainwindow/SourceRow.h"

#include "model/AppState.h"
#include "store/DisplayName.h"
#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/controls/ColourAlpha.h"
#include "ui/controls/HitboxProbe.h"
#include "ui/mainwindow/DurationText.h"
#include "ui/mainwindow/RowMouseView.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace {

QFont nameFont()
{
    return T::font(11.5);
}

QFont infoFont()
{
    return T::font(9.5);
}

using colours::withAlpha;

// Counted both in heightForAdvance and in textBlock, so the reserved height and the drawn
// positions move together.
constexpr double kNameInfoGap = 3;
// Left edge of the text column: 7 + 60 + 10 = 77 points from the row's left edge.
constexpr double kTextX = SourceRow::padding + SourceRow::thumbWidth + SourceRow::spacing;

} // namespace

// Cheap on purpose of size: segments and covers are compared by count, not by content. setRowItem
// adds the status, the export mark and the path to this test before it decides on a repaint.
bool SourceRowItem::operator==(const SourceRowItem& other) const
{
    return item.id() == other.item.id() && item.segments.size() == other.item.segments.size()
           && item.thumbnails.size() == other.item.thumbnails.size() && selected == other.selected
           && primary == other.primary && compact == other.compact && theme == other.theme;
}

QString sourceRowStatusText(const SourceItem& item)
{
    switch (item.status) {
    case SourceItem::Status::exporting:
        return L(QStringLiteral("导出中"));
    case SourceItem::Status::done:
        return L(QStringLiteral("已导出 · 无损"));
    case SourceItem::Status::failed:
        return L(QStringLiteral("校验失败"));
    case SourceItem::Status::ready:
        // Ready has no text of its own here; whether an export is on record decides it after the
        // switch.
        break;
    }
    return item.exported ? L(QStringLiteral("已导出")) : L(QStringLiteral("待导出"));
}

QColor sourceRowStatusColor(const SourceItem& item)
{
    switch (item.status) {
    case SourceItem::Status::exporting:
        return T::gold();
    case SourceItem::Status::done:
        return T::teal();
    case SourceItem::Status::failed:
        return T::danger();
    case SourceItem::Status::ready:
        break;
    }
    // Ready rows share this quiet colour whether or not they were exported; only the text tells
    // the two apart.
    return T::text4();
}

// The input layer is a child widget, so Qt deletes it with the row. It gets its size in
// resizeEvent and its callbacks in setRowItem.
SourceRow::SourceRow(AppState& state, QWidget* parent) : QWidget(parent), state_(state), mouse_(new RowMouseView(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    HitboxProbe::apply(this, QColor(0xBF, 0x5A, 0xF2), QStringLiteral("row"));
}

void SourceRow::setRowItem(const SourceRowItem& rowItem)
{
    // Has to be worked out before rowItem_ is overwritten. A row without an item yet counts as
    // changed, and that test comes first because the others dereference the stored item.
    const bool redraw = !rowItem_ || !(*rowItem_ == rowItem) || rowItem_->item.status != rowItem.item.status
                        || rowItem_->item.exported.has_value() != rowItem.item.exported.has_value()
                        || rowItem_->item.url() != rowItem.item.url();
    rowItem_ = rowItem;
    if (redraw)
        update();

    const SourceItem& item = rowItem.item;
    // The callbacks below hold this pointer and copies of the id and order, never a reference to
    // rowItem, which may be gone when a click arrives. The model itself must outlive them.
    AppState* state = &state_;
    const QUuid id = item.id();
    const QList<QUuid> order = rowItem.order;
    RowMouseView::Fields fields;
    fields.rowID = id.toString(QUuid::WithoutBraces);
    fields.name = item.fileName();
    fields.path = item.url();
    // The order captured here is the one of this refresh, so a Shift-click works on the list as it
    // was last handed over.
    fields.onSelect = [state, id, order](Qt::KeyboardModifiers modifiers) {
        state->select(id, modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier), order);
    };
    fields.onRemove = [state, id] { state->removeSource(id); };
    // The menu names the selection of this refresh; it removes exactly those
    // rows, whatever happened to the selection while the menu was open.
    fields.onRemoveSelected = [state, named = state_.selection()] {
        // The selection is put back first because removeSelected takes no ids and works on what
        // the model holds.
        state->setSelection(named);
        state->removeSelected();
    };
    fields.onClearAll = [state] { state->clearSources(); };
    fields.isSelected = rowItem.selected;
    // The count and the paths come from the model on each call, even when nothing is redrawn:
    // selecting another row changes them without changing this row's own item.
    fields.selectedCount = int(state_.selection().size());
    for (const SourceItem& selected : state_.selectedItems())
        fields.selectedPaths.append(selected.url());
    fields.marquee = &state_.marquee();
    mouse_->setFields(std::move(fields));
}

// Breaks the name once with a text layout, then shortens whatever is left to one line. With no
// usable width the whole name comes back as a single line, matching the one line heightForAdvance
// counts in that case.
QStringList SourceRow::nameLines(const QString& fileName, double width)
{
    const QString name = displayname::isolated(fileName);
    const QFont font = nameFont();
    const QFontMetricsF metrics(font);
    if (width <= 0)
        return {name};
    // The same comparison as in heightForAdvance; an advance equal to the width still counts as
    // fitting.
    if (metrics.horizontalAdvance(name) <= width)
        return {name};
    QTextLayout layout(name, font);
    QTextOption option;
    // File names often have no spaces, so a break inside a word must be allowed when no word
    // boundary fits.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    // The layout is used only to find where the first line ends; the second line starts at that
    // character.
    const int secondStart = first.textStart() + first.textLength();
    layout.endLayout();
    const QString rest = name.mid(secondStart);
    // A long name keeps its beginning and its end; the middle gives way.
    return {name.left(secondStart), metrics.elidedText(rest, Qt::ElideMiddle, width)};
}

// Measures the isolated form, the same string nameLines breaks and draws, so the list's cached
// advance gives the same line count.
double SourceRow::nameAdvance(const QString& name)
{
    return QFontMetricsF(nameFont()).horizontalAdvance(displayname::isolated(name));
}

// A row 248 points wide leaves 248 - 77 - 7 = 164 for the name. Rows under 84 points give a
// negative result, which callers treat as one line.
double SourceRow::nameWidth(double rowWidth)
{
    return rowWidth - kTextX - padding;
}

// Depends on the advance only through the line count, so there are just two heights for a given
// width. The list relies on this and asks once with 0 and once with a huge advance.
int SourceRow::heightForAdvance(double advance, double width)
{
    // A name that does not fit on one line takes two: the second is
    // shortened in the middle.
    const double textWidth = nameWidth(width);
    const int lines = (textWidth <= 0 || advance <= textWidth) ? 1 : 2;
    const double textHeight =
        lines * QFontMetricsF(nameFont()).lineSpacing() + kNameInfoGap + QFontMetricsF(infoFont()).height();
    // The cover sets the least height: text 30 points high gives 34 + 14 = 48, while text 41.2
    // high gives 55.2, rounded up to 56 so that nothing is cut.
    return int(std::ceil(std::max(thumbHeight, textHeight) + 2 * padding));
}

int SourceRow::heightFor(const SourceItem& item, double width)
{
    return heightForAdvance(nameAdvance(item.fileName()), width);
}

void SourceRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    mouse_->setGeometry(rect());
}

// Repeats the sums of heightForAdvance on the real widget size. The taller of cover and text fills
// the content block, the block is centred in the row, and the text is centred in the block. In a
// 48 point row with 30 points of text, contentTop is 7 and nameTop is 9.
SourceRow::TextBlock SourceRow::textBlock() const
{
    const QRectF bounds = QRectF(rect());
    TextBlock block;
    block.width = bounds.width() - kTextX - padding;
    block.lines = nameLines(rowItem_ ? rowItem_->item.fileName() : QString(), block.width);
    const QFontMetricsF nameMetrics(nameFont());
    const double textHeight =
        block.lines.size() * nameMetrics.lineSpacing() + kNameInfoGap + QFontMetricsF(infoFont()).height();
    block.contentHeight = std::max(thumbHeight, textHeight);
    block.contentTop = (bounds.height() - block.contentHeight) / 2;
    block.nameTop = block.contentTop + (block.contentHeight - textHeight) / 2;
    block.infoTop = block.nameTop + block.lines.size() * nameMetrics.lineSpacing() + kNameInfoGap;
    return block;
}

QPointF SourceRow::statusDotCentre() const
{
    // The dot is 4 points wide and starts at the text column, so its centre lies 2 points in; this
    // has to match the ellipse in paintInfoLine.
    return QPointF(kTextX + 2, textBlock().infoTop + QFontMetricsF(infoFont()).height() / 2);
}

void SourceRow::paintEvent(QPaintEvent*)
{
    if (!rowItem_)
        return;
    const SourceRowItem& row = *rowItem_;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());

    // Fill, marker, border.
    const QRectF shape = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    if (row.selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(T::gold(), row.primary ? 0.11 : 0.07));
        painter.drawRoundedRect(bounds, 8, 8);
    }
    if (row.primary) {
        const QRectF marker(0, bounds.center().y() - 13, 2, 26);
        painter.setPen(Qt::NoPen);
        // A soft gold glow around the marker.
        for (int ring = 5; ring >= 1; --ring) {
            // The rings are painted from the largest to the smallest and add up: the outer one has
            // alpha 0.072 and reaches 4 points out, the inner one has 0.36.
            painter.setBrush(withAlpha(T::gold(), 0.8 * 0.09 * (6 - ring)));
            const QRectF glow = marker.adjusted(-ring * 0.8, -ring * 0.8, ring * 0.8, ring * 0.8);
            painter.drawRoundedRect(glow, glow.width() / 2, glow.width() / 2);
        }
        painter.setBrush(T::gold());
        painter.drawRoundedRect(marker, 1, 1);
    }
    if (row.selected) {
        painter.setPen(QPen(withAlpha(T::gold(), 0.3), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape, 7.5, 7.5);
    }

    // Text block, centred vertically beside the cover.
    const TextBlock block = textBlock();
    // When two lines of text are taller than the cover, the cover moves down by half the
    // difference to stay centred.
    paintThumbnail(painter, QRectF(padding, block.contentTop + (block.contentHeight - thumbHeight) / 2, thumbWidth,
                                   thumbHeight));
    const QFontMetricsF nameMetrics(nameFont());
    double y = block.nameTop;
    painter.setFont(nameFont());
    painter.setPen(T::text());
    for (const QString& line : block.lines) {
        painter.drawText(QRectF(kTextX, y, block.width, nameMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += nameMetrics.lineSpacing();
    }
    paintInfoLine(painter, QPointF(kTextX, block.infoTop), block.width);
}

// Needs a stored item; paintEvent returns early without one.
void SourceRow::paintThumbnail(QPainter& painter, const QRectF& frame)
{
    const SourceItem& item = rowItem_->item;
    QPainterPath clip;
    clip.addRoundedRect(frame, 4, 4);
    painter.save();
    painter.setClipPath(clip);
    if (!item.thumbnails.isEmpty() && !item.thumbnails.first().isNull()) {
        const QImage& image = item.thumbnails.first();
        const qreal ratio = devicePixelRatioF();
        // Smooth scaling is too costly for each repaint, so the result is kept until the image's
        // cache key changes.
        if (coverKey_ != image.cacheKey() || cover_.isNull()) {
            // Filled and cropped, the aspect kept; made once per cover.
            const QSize target(int(std::ceil(frame.width() * ratio)), int(std::ceil(frame.height() * ratio)));
            // Expanding covers the target and leaves an overhang on one axis at most. A square
            // image for a 120 by 68 pixel target becomes 120 by 120, and the crop starts 26 pixels
            // down.
            const QImage scaled = image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            const QRect crop((scaled.width() - target.width()) / 2, (scaled.height() - target.height()) / 2,
                             target.width(), target.height());
            cover_ = QPixmap::fromImage(scaled.copy(crop));
            // Without the ratio the pixmap would be drawn at its pixel size, twice too large on a
            // 2x screen.
            cover_.setDevicePixelRatio(ratio);
            coverKey_ = image.cacheKey();
        }
        painter.drawPixmap(frame.topLeft(), cover_);
    } else {
        QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
        fill.setColorAt(0, T::well());
        fill.setColorAt(1, T::panel());
        painter.fillRect(frame, fill);
    }
    // The shade under the badge: clear at the strip's middle, dark at its foot.
    const QRectF strip(frame.left(), frame.bottom() - 14, frame.width(), 14);
    // Above its start point the gradient keeps its first, clear colour, so the upper half of the
    // strip stays untouched.
    QLinearGradient shade(QPointF(0, strip.center().y()), QPointF(0, strip.bottom()));
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.55f));
    painter.fillRect(strip, shade);
    // Drops the rounded clip before the outline and the badge are drawn.
    painter.restore();

    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.08f), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);

    // The duration badge, 2 points in from the cover's bottom-right corner.
    const QString badge = durationText(item.duration(), durationformat::badge);
    const QFont font = T::mono(7.5);
    const QFontMetricsF metrics(font);
    // Leaves 3 points on either side of the digits.
    const QSizeF size(metrics.horizontalAdvance(badge) + 6, metrics.height() + 1);
    const QRectF box(frame.right() - 2 - size.width(), frame.bottom() - 2 - size.height(), size.width(),
                     size.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.62f));
    painter.drawRoundedRect(box, 2, 2);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.9f));
    painter.drawText(box, Qt::AlignCenter, badge);
}

void SourceRow::paintInfoLine(QPainter& painter, QPointF origin, double width)
{
    const SourceRowItem& row = *rowItem_;
    const SourceItem& item = row.item;
    const QFont font = infoFont();
    const QFontMetricsF metrics(font);
    const double height = metrics.height();
    painter.save();
    // Parts that do not fit are cut at the text column's edge, not shortened with an ellipsis.
    painter.setClipRect(QRectF(origin.x(), origin.y(), width, height));
    painter.setFont(font);

    double x = origin.x();
    painter.setPen(Qt::NoPen);
    painter.setBrush(sourceRowStatusColor(item));
    painter.drawEllipse(QRectF(x, origin.y() + height / 2 - 2, 4, 4));
    x += 4 + 5;
    // Draws one piece and moves x past it plus a 5 point gap, so the order of the calls is the
    // order on screen. The first piece starts at 77 + 9 = 86; if it is 30 wide, the next starts at
    // 121. The extra point of width keeps rounding from clipping the last glyph.
    const auto text = [&](const QString& value, const QColor& colour) {
        painter.setPen(colour);
        const double advance = metrics.horizontalAdvance(value);
        painter.drawText(QRectF(x, origin.y(), advance + 1, height), Qt::AlignLeft | Qt::AlignVCenter, value);
        x += advance + 5;
    };
    text(sourceRowStatusText(item), T::text3());
    if (!row.compact) {
        text(QStringLiteral("·"), T::text4());
        // A single segment is the plain case and gets no count; the separator after the count is
        // left out with it.
        if (item.segments.size() >= 2) {
            text(QString::number(item.segments.size()) + QLatin1Char(' ') + L(QStringLiteral("段")),
                 withAlpha(T::gold(), 0.9));
            text(QStringLiteral("·"), T::text4());
        }
        const TrackInfo& video = item.info().video;
        text(QString::fromStdString(video.codecName), T::text3());
        text(QString::number(video.width) + QStringLiteral("×") + QString::number(video.height), T::text4());
    }
    painter.restore();
}
