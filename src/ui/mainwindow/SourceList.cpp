#include "ui/mainwindow/SourceList.h"

#include "model/AppState.h"
#include "ui/mainwindow/MarqueeOverlay.h"
#include "ui/mainwindow/ProbeView.h"

#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

// Rows this far outside the visible part are kept (or made early), so a
// slow scroll does not make and drop the same row over and over.
constexpr int kKeepMargin = 160;

} // namespace

SourceList::SourceList(AppState& state, QWidget* parent)
    : QScrollArea(parent), state_(state), content_(new QWidget), overlay_(nullptr)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setFocusPolicy(Qt::NoFocus);
    // The sidebar's panel colour shows through.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Window, Qt::transparent);
    setPalette(clear);
    setAutoFillBackground(false);
    setWidget(content_);
    viewport()->setPalette(clear);
    viewport()->setAutoFillBackground(false);
    content_->setPalette(clear);
    content_->setAutoFillBackground(false);
    overlay_ = new MarqueeOverlay(state.marquee(), this);
    overlay_->raise();
    // The wheel moves the content by its own scroll bar, hidden or not.
    verticalScrollBar()->setSingleStep(20);
    // The model keeps the list's scroll geometry for the diagnostics; a
    // report that moves nothing publishes nothing, so scrolling does not
    // wake every view that watches the model.
    new ProbeView(this, [this](double offset, double contentHeight, double) {
        if (state_.listOffset() != offset)
            state_.setListOffset(offset);
        if (state_.listContentHeight() != contentHeight)
            state_.setListContentHeight(contentHeight);
    });
}

int SourceList::rowWidth() const
{
    return std::max(0, viewport()->width() - leadingPadding - trailingPadding);
}

void SourceList::setRows(const QList<SourceRowItem>& rows)
{
    rows_ = rows;
    relayout();
}

void SourceList::relayout()
{
    const int width = rowWidth();
    // Rows are one of two heights: the name on one line, or on two.
    const int oneLine = SourceRow::heightForAdvance(0, width);
    const int twoLines = SourceRow::heightForAdvance(1e9, width);
    entries_.clear();
    entries_.reserve(size_t(rows_.size()));
    int y = 0;
    for (const SourceRowItem& row : rows_) {
        auto found = advances_.constFind(row.item.id());
        if (found == advances_.constEnd())
            found = advances_.insert(row.item.id(), SourceRow::nameAdvance(row.item.fileName()));
        const double room = SourceRow::nameWidth(width);
        const int height = (room <= 0 || *found <= room) ? oneLine : twoLines;
        if (!entries_.empty())
            y += rowSpacing;
        entries_.push_back({y, height});
        y += height;
    }
    content_->resize(viewport()->width(), std::max(y, 0));
    syncRows();
}

void SourceList::syncRows()
{
    const int top = verticalScrollBar()->value() - kKeepMargin;
    const int bottom = verticalScrollBar()->value() + viewport()->height() + kKeepMargin;
    // The first row whose bottom reaches the kept band.
    const auto first = std::lower_bound(entries_.begin(), entries_.end(), top,
                                        [](const Entry& entry, int y) { return entry.y + entry.height < y; });
    QHash<QUuid, SourceRow*> kept;
    const int width = rowWidth();
    for (auto it = first; it != entries_.end() && it->y <= bottom; ++it) {
        const SourceRowItem& row = rows_[it - entries_.begin()];
        const QUuid id = row.item.id();
        SourceRow* widget = live_.take(id);
        if (widget == nullptr) {
            widget = new SourceRow(state_, content_);
            widget->setRowItem(row);
            widget->setGeometry(leadingPadding, it->y, width, it->height);
            widget->show();
            // A row coming into view asks for its cover; the model ignores
            // the request once it has one.
            state_.loadVisualsIfNeeded(id);
        } else {
            widget->setRowItem(row);
            widget->setGeometry(leadingPadding, it->y, width, it->height);
        }
        kept.insert(id, widget);
    }
    for (SourceRow* gone : std::as_const(live_))
        delete gone;
    live_ = kept;
}

QList<SourceRow*> SourceList::liveRows() const
{
    QList<SourceRow*> rows;
    for (const SourceRowItem& row : rows_)
        if (SourceRow* widget = live_.value(row.item.id()))
            rows.append(widget);
    return rows;
}

SourceRow* SourceList::rowWidget(const QUuid& id) const
{
    return live_.value(id);
}

QRect SourceList::rowFrame(qsizetype index) const
{
    if (index < 0 || index >= qsizetype(entries_.size()))
        return {};
    const Entry& entry = entries_[size_t(index)];
    return QRect(leadingPadding, entry.y, rowWidth(), entry.height);
}

int SourceList::contentHeight() const
{
    return content_->height();
}

void SourceList::revealRow(const QUuid& id)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (rows_[i].item.id() == id) {
            index = i;
            break;
        }
    if (index < 0 || index >= qsizetype(entries_.size()))
        return;
    const Entry& entry = entries_[size_t(index)];
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value();
    const int visibleHeight = viewport()->height();
    if (entry.y + entry.height > top + visibleHeight)
        bar->setValue(entry.y + entry.height - visibleHeight);
    if (entry.y < bar->value())
        bar->setValue(entry.y);
}

void SourceList::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    overlay_->setGeometry(rect());
    overlay_->raise();
    relayout();
}

void SourceList::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    syncRows();
}
