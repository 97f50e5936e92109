/*
 * Draws the scrollbar and turns the input view's drag callbacks into offset changes. A drag keeps
 * its own progress, which the thumb follows until release, while the bound offset may lag behind
 * because of the gate. Whoever owns the offset can take over the steps through onDragMoved, and
 * then nothing is written here. Outside a drag the thumb's place is computed afresh from the bound
 * offset.
 */
#include "ui/timeline/SegScrollbar.h"

#include "store/ThemeStore.h"
#include "ui/timeline/ScrollbarInputView.h"

#include <QPainter>

SegScrollbar::SegScrollbar(QString tag, const Clock& clock, QWidget* parent)
    : QWidget(parent), tag_(std::move(tag)), gate_(clock, kGateSeconds), input_(new ScrollbarInputView(this))
{
    input_->vertical = false;
    input_->onBegan = [this] { began(); };
    input_->onEnded = [this] { ended(); };
    input_->onDrag = [this](double p) { dragged(p); };
    refresh();
}

void SegScrollbar::setContent(double contentWidth, double viewportWidth)
{
    contentWidth_ = contentWidth;
    viewportWidth_ = viewportWidth;
    refresh();
}

SegScrollGeometry SegScrollbar::scrollGeometry() const
{
    return segScrollGeometry(width(), contentWidth_, viewportWidth_, offset());
}

double SegScrollbar::shownProgress() const
{
    return dragging_ ? dragProgress_ : scrollGeometry().position;
}

// Copies the current geometry into the input view, so it must run after any change of size,
// content or bound offset; the input view would otherwise start a drag from old values.
void SegScrollbar::refresh()
{
    const SegScrollGeometry g = scrollGeometry();
    input_->setGeometry(rect());
    input_->trackLength = width();
    input_->thumbLength = g.thumbLength;
    input_->progress = g.position;
    // Nothing to scroll: clicks reach what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, !g.shown());
    input_->setAttribute(Qt::WA_TransparentForMouseEvents, !g.shown());
    update();
}

void SegScrollbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void SegScrollbar::began()
{
    dragging_ = true;
    // Starts from where the thumb stands, so a press without movement leaves it in place.
    dragProgress_ = scrollGeometry().position;
    heldProgress_.reset();
    if (onDragBegan)
        onDragBegan();
    update();
}

void SegScrollbar::dragged(double progress)
{
    dragProgress_ = progress;
    update();
    if (onDragMoved) {
        onDragMoved(progress);
        return;
    }
    // The thumb has already moved at this point; a refused step delays the content only. The
    // latest refused step replaces an earlier one.
    if (!gate_.tryPass()) {
        heldProgress_ = progress;
        return;
    }
    heldProgress_.reset();
    if (offsetSet)
        offsetSet(scrollOffsetForProgress(progress, scrollGeometry().maxOffset));
}

void SegScrollbar::ended()
{
    // Without this the thumb would jump back to the last step the gate let
    // through, short of where the user let go.
    if (heldProgress_ && !onDragMoved && offsetSet)
        offsetSet(scrollOffsetForProgress(*heldProgress_, scrollGeometry().maxOffset));
    heldProgress_.reset();
    // Cleared after the held step is written, so the thumb passes from the drag's progress to an
    // up-to-date offset.
    dragging_ = false;
    if (onDragEnded)
        onDragEnded();
    refresh();
}

void SegScrollbar::paintEvent(QPaintEvent*)
{
    const SegScrollGeometry g = scrollGeometry();
    if (!g.shown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double centreY = height() / 2.0 + lineShift;
    // With height 30, shift 9 and thickness 6 the centre is 24 and the capsule spans 21 to 27.
    const double top = centreY - thickness / 2;
    const double radius = thickness / 2;
    QColor track = T::gold();
    track.setAlphaF(0.18f);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(0, top, width(), thickness), radius, radius);
    QColor thumb = T::gold();
    thumb.setAlphaF(0.78f);
    painter.setBrush(thumb);
    painter.drawRoundedRect(QRectF(g.thumbStart(shownProgress()), top, g.thumbLength, thickness), radius, radius);
}
