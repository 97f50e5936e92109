/*
 * Draws the film strip, segment outlines and waveform, and hosts them in a live widget or renders
 * them to an image. apply() takes a full description of the tracks, ignores one equal to the last,
 * and passes the rest on to the ruler child and, when enabled, a canvas child. Without the canvas,
 * the widget paints through paintLegacy(), which renderImage() shares. A ticker marks the view
 * unsettled while it moves; the widget asks for new pictures once it has settled, and repaints as
 * they arrive.
 */
#include "ui/timeline/TimelineTracks.h"

#include "diagnostics/PerfProbe.h"
#include "store/ThemeStore.h"
#include "ui/timeline/CanvasLayout.h"
#include "ui/timeline/ThumbCache.h"
#include "ui/timeline/TimelineCanvasView.h"
#include "ui/timeline/TimelineLayout.h"
#include "ui/timeline/TimelineRulerView.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>

namespace {

// Quiet time needed after the last poke() before the strip counts as settled.
constexpr double kSettleSeconds = 0.25;
// Opacity of the background wash that dims both tracks outside the segments.
constexpr double kVeil = 0.62;
constexpr double kFilmRadius = 12;
constexpr double kWaveRadius = 9;

// Multiplies the colour's own alpha, so a half-transparent theme colour given 0.4 ends at 0.2.
QColor alpha(QColor colour, double a)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * a));
    return colour;
}

// The image scaled to cover the cell with its aspect kept, centred.
void drawAspectFill(QPainter& painter, const QImage& image, const QRectF& cell)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return;
    // The larger ratio wins, so the cell is filled and the excess overflows. A 160 × 90 picture in
    // a 96 × 60 cell scales by 0.667 to about 107 × 60, and the caller's clip trims some 5 points
    // from each side.
    const double scale = std::max(cell.width() / image.width(), cell.height() / image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    const QRectF target(cell.center().x() - size.width() / 2, cell.center().y() - size.height() / 2, size.width(),
                        size.height());
    painter.drawImage(target, image);
}

// The film strip: cells of 96 points from the left edge, each showing the
// picture at the frame time of its left edge.
void paintFilmStrip(QPainter& painter, const SourceItem& item, const TimelineTracks& tracks, double y, double filmH,
                    const tracksdraw::FilmSource& film)
{
    const double width = tracks.w;
    // One cell more than the width needs: 1000 points give 11 + 1 = 12 cells, and the clip cuts
    // what lies beyond the edge.
    const int count = std::max(static_cast<int>(std::ceil(width / tracksdraw::kCellWidth)) + 1, 1);
    const double p = width / std::max(tracks.span, 0.0001);
    const FrameGrid grid = item.frameGrid();
    painter.save();
    painter.setClipRect(QRectF(0, y, width, filmH), Qt::IntersectClip);
    for (int i = 0; i < count; ++i) {
        const QRectF cell(i * tracksdraw::kCellWidth, y, tracksdraw::kCellWidth, filmH);
        // With 960 points over 10 s, p is 96, so cell 3 asks the grid for the time 3 s after the
        // view start. Both floors guard against division by zero.
        const double t = grid.time(i * tracksdraw::kCellWidth / std::max(p, 0.0001) + tracks.start);
        painter.save();
        painter.setClipRect(cell, Qt::IntersectClip);
        // Sources are tried from the exact picture to the coarsest: the thumbnail for this time,
        // the nearest one held, then the item's own list. The veil darkens along the way, from
        // 0.18 through 0.3 to 0.35, and a plain gradient fills the cell if all three have nothing.
        std::optional<QImage> image = film.thumbnail ? film.thumbnail(t) : std::nullopt;
        double veil = 0.18;
        if (!image) {
            image = film.nearest ? film.nearest(t) : std::nullopt;
            veil = 0.3;
        }
        if (!image && !item.thumbnails.isEmpty()) {
            const auto n = item.thumbnails.size();
            // With 20 thumbnails over 60 s, t = 45 picks index 15. At t = 60 the result would be
            // 20, so the clamp holds it at 19.
            const auto index = std::clamp<qsizetype>(
                static_cast<qsizetype>(static_cast<double>(n) * t / std::max(item.duration(), 0.001)), 0, n - 1);
            image = item.thumbnails[index];
            veil = 0.35;
        }
        if (image) {
            drawAspectFill(painter, *image, cell);
            painter.fillRect(cell, QColor(0, 0, 0, static_cast<int>(std::lround(veil * 255))));
        } else {
            QLinearGradient gradient(cell.topLeft(), cell.bottomLeft());
            gradient.setColorAt(0, T::well());
            gradient.setColorAt(1, T::panel());
            painter.fillRect(cell, gradient);
        }
        painter.restore();
    }
    painter.restore();
}

QPainterPath segmentMask(const QList<QRectF>& rects, double radius)
{
    QPainterPath path;
    for (const QRectF& r : rects)
        path.addRoundedRect(r, radius, radius);
    return path;
}

} // namespace

// Compares an item by id, segments, active index and thumbnail count, not by the pictures
// themselves. Anything else that drawing comes to depend on must be added here, or apply() will
// take its change for no change.
bool TimelineTracks::operator==(const TimelineTracks& o) const
{
    const bool sameItem = item.has_value() == o.item.has_value() &&
                          (!item || (item->id() == o.item->id() && item->segments == o.item->segments &&
                                     item->activeIndex == o.item->activeIndex &&
                                     item->thumbnails.size() == o.item->thumbnails.size()));
    return sameItem && start == o.start && span == o.span && pps == o.pps && w == o.w && rulerH == o.rulerH &&
           gapTop == o.gapTop && contentH == o.contentH && contentInset == o.contentInset && waveH == o.waveH &&
           waveSlice == o.waveSlice && isScrolling == o.isScrolling && isResizing == o.isResizing &&
           canvas == o.canvas && theme == o.theme;
}

RedrawTicker::RedrawTicker(Scheduler& scheduler, QObject* parent) : QObject(parent), scheduler_(scheduler) {}

// Each call restarts the wait: pokes at 0, 0.1 and 0.2 s settle at 0.45 s. changed() goes out when
// the state turns unsettled and again when it settles, not for the pokes in between.
void RedrawTicker::poke()
{
    const bool was = settled_;
    settled_ = false;
    scheduler_.cancel(work_);
    work_ = scheduler_.after(kSettleSeconds, this, [this] {
        work_ = 0;
        settled_ = true;
        emit changed();
    });
    if (was)
        emit changed();
}

// Forces a repaint whatever the settled state, which it leaves alone.
void RedrawTicker::bump()
{
    ++n_;
    emit changed();
}

namespace tracksdraw {

QPainterPath waveformPath(const QList<double>& peaks, const QRectF& rect)
{
    QPainterPath path;
    if (peaks.isEmpty())
        return path;
    const double slot = rect.width() / static_cast<double>(peaks.size());
    // The gap is 18% of the slot and at least 0.25. A 4-point slot gives a bar of 3.28; a 1-point
    // slot would give 0.75, which is raised to 1, so the bars touch.
    const double barWidth = std::max(slot - std::max(0.18 * slot, 0.25), 1.0);
    const double middle = rect.center().y();
    for (qsizetype i = 0; i < peaks.size(); ++i) {
        // The 0.02 floor leaves a thin line where there is silence. In a 100-point rect a peak of
        // 1 reaches 62 points either side of the middle, past the edge at 50, so callers must clip
        // to the rect.
        const double half = std::max(peaks[i], 0.02) * rect.height() * 0.62;
        path.addRoundedRect(QRectF(rect.left() + static_cast<double>(i) * slot, middle - half, barWidth, 2 * half),
                            0.5, 0.5);
    }
    return path;
}

void paintLegacy(QPainter& painter, const TimelineTracks& tracks, const FilmSource& film, bool withRuler)
{
    const double w = tracks.w;
    const double filmH = tracks.filmH();
    const double top = tracks.filmTop();
    const double filmAreaH = top + filmH;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setClipRect(QRectF(0, 0, w, filmAreaH));
    const QList<Segment> segments = tracks.item ? tracks.item->segments : QList<Segment>{};
    const QList<QRectF> filmRects = canvaslayout::segmentRects(segments, tracks.start, tracks.pps, top, filmH, 0);
    if (tracks.item) {
        // Base: the dimmed strip (a plain well while the window resizes).
        if (tracks.isResizing) {
            painter.fillRect(QRectF(0, top, w, filmH), T::well());
        } else {
            // The wash covers the whole strip, segments included, so the strip is painted again on
            // top inside them. A film source is therefore asked for every cell twice per pass.
            paintFilmStrip(painter, *tracks.item, tracks, top, filmH, film);
            painter.fillRect(QRectF(0, top, w, filmH), alpha(T::bg(), kVeil));
            // Bright copy inside the segments.
            painter.save();
            painter.setClipPath(segmentMask(filmRects, kFilmRadius), Qt::IntersectClip);
            paintFilmStrip(painter, *tracks.item, tracks, top, filmH, film);
            painter.restore();
        }
        for (qsizetype i = 0; i < filmRects.size(); ++i) {
            const bool active = i == tracks.item->activeIndex;
            const double line = active ? 1.8 : 1.1;
            painter.setPen(QPen(alpha(T::gold(), active ? 0.9 : 0.45), line));
            painter.setBrush(Qt::NoBrush);
            // Insetting by half the pen keeps the stroke inside the segment. For the active one, a
            // 1.8 pen gives an inset of 0.9 and a radius of 11.1, so the outer edge follows the
            // mask's radius of 12.
            const QRectF inner = filmRects[i].adjusted(line / 2, line / 2, -line / 2, -line / 2);
            painter.drawRoundedRect(inner, kFilmRadius - line / 2, kFilmRadius - line / 2);
            painter.setPen(Qt::NoPen);
        }
    }
    // Lifts the film clip, which would otherwise also cut the ruler and hide the waveform below.
    painter.restore();

    TimelineRuler ruler;
    ruler.start = tracks.start;
    ruler.span = tracks.span;
    ruler.pps = tracks.pps;
    ruler.width = w;
    ruler.rulerH = tracks.rulerH;
    ruler.rate = tracks.item ? tracks.item->frameRate() : FrameRate();
    ruler.theme = tracks.theme;
    if (withRuler)
        TimelineRulerView::paint(painter, ruler);

    // Waveform area.
    const QRectF wave(0, tracks.waveTop(), w, tracks.waveH);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setClipRect(wave);
    QPainterPath trackShape;
    trackShape.addRoundedRect(wave, 4, 4);
    painter.fillPath(trackShape, T::track());
    QLinearGradient base(wave.topLeft(), wave.bottomLeft());
    base.setColorAt(0, alpha(T::waveBaseTop(), 0.85));
    base.setColorAt(1, alpha(T::waveBaseBottom(), 0.4));
    if (tracks.isResizing) {
        QPainterPath band;
        // One flat band replaces the base layer's bar for every peak: at a height of 40 it runs
        // from 10 to 30 points below the top.
        band.addRoundedRect(QRectF(0, wave.top() + 0.25 * tracks.waveH, w, 0.5 * tracks.waveH), 2, 2);
        painter.fillPath(band, alpha(T::waveBaseTop(), 0.85 * 0.25));
    } else {
        painter.fillPath(waveformPath(tracks.waveSlice, wave), base);
    }
    painter.fillRect(wave, alpha(T::bg(), kVeil));
    QLinearGradient bright(wave.topLeft(), wave.bottomLeft());
    bright.setColorAt(0, alpha(T::waveBrightTop(), 0.95));
    bright.setColorAt(1, alpha(T::waveBrightBottom(), 0.5));
    const QList<QRectF> waveRects =
        canvaslayout::segmentRects(segments, tracks.start, tracks.pps, wave.top(), tracks.waveH - 2, 0);
    painter.setClipPath(segmentMask(waveRects, kWaveRadius), Qt::IntersectClip);
    // The same path as the base layer, so the bright bars land exactly on the dimmed ones and the
    // mask alone decides where they show.
    painter.fillPath(waveformPath(tracks.waveSlice, wave), bright);
    painter.restore();
}

QImage renderImage(const TimelineTracks& tracks, double height, double scale, ThumbCache& thumbs)
{
    // Rounds up so that a partial pixel at the edge is still covered: 700.3 points at scale 2 make
    // 1401 pixels.
    const QSize pixels(static_cast<int>(std::ceil(tracks.w * scale)), static_cast<int>(std::ceil(height * scale)));
    // A null image signals failure; TimelineSnapshot then keeps the picture it has.
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // From here the painter works in points, so paintLegacy() needs no knowledge of the scale.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    FilmSource film;
    if (tracks.item) {
        const QUuid id = tracks.item->id();
        // The picture is made once; it asks for no decodes.
        film.thumbnail = [&thumbs, id, url = tracks.item->url()](double t) {
            return thumbs.thumbnail(id, url, false, {}, t);
        };
        film.nearest = [&thumbs, id](double t) { return thumbs.nearestThumbnail(id, t); };
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintLegacy(painter, tracks, film);
    return image;
}

} // namespace tracksdraw

TimelineTracksView::TimelineTracksView(QWidget* parent)
    : TimelineTracksView(Scheduler::main(), ThumbCache::shared(), parent)
{
}

TimelineTracksView::TimelineTracksView(Scheduler& scheduler, ThumbCache& thumbs, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), thumbs_(thumbs), ticker_(scheduler)
{
    setAttribute(Qt::WA_NoSystemBackground);
    ruler_ = new TimelineRulerView(this);
    // Settling, unsettling and picture arrivals all reach the screen through this one connection.
    connect(&ticker_, &RedrawTicker::changed, this, qOverload<>(&QWidget::update));
}

void TimelineTracksView::apply(const TimelineTracks& tracks)
{
    if (applied_ && tracks == tracks_)
        return;
    // Both comparisons need the previous input, so they must come before tracks_ is overwritten.
    const bool newClip = !applied_ || (tracks.item ? tracks.item->id() : QUuid()) !=
                                          (tracks_.item ? tracks_.item->id() : QUuid());
    const bool moved = !applied_ || tracks.start != tracks_.start || tracks.span != tracks_.span;
    // The performance probe times every evaluation, to its last line.
    PerfProbe& perf = PerfProbe::shared();
    // Unchanged input has already returned, so it is neither timed nor counted in evaluations_.
    perf.beginBody();
    const auto timed = qScopeGuard([&perf] { perf.endBody(); });
    tracks_ = tracks;
    applied_ = true;
    ++evaluations_;
    // bump() is needed beside poke(), which emits nothing when the view is already unsettled.
    if (newClip)
        ticker_.bump();
    if (newClip || moved)
        ticker_.poke();
    if (tracks_.canvas && !canvasView_) {
        canvasView_ = new TimelineCanvasView(scheduler_, thumbs_, this);
        // Lets presses through to this view, whose mousePressEvent() passes them on while the
        // canvas is in use.
        canvasView_->setAttribute(Qt::WA_TransparentForMouseEvents);
        canvasView_->show();
    } else if (!tracks_.canvas && canvasView_) {
        delete canvasView_;
        // The pointer doubles as the record of whether a canvas exists, so it has to be cleared
        // with the view.
        canvasView_ = nullptr;
    }
    if (canvasView_) {
        TimelineCanvas input;
        input.item = tracks_.item;
        input.start = tracks_.start;
        input.pps = tracks_.pps;
        input.width = tracks_.w;
        input.filmHeight = tracks_.filmH();
        input.waveHeight = tracks_.waveH;
        if (tracks_.item) {
            input.waveSrc = timelinelayout::waveSource(*tracks_.item);
            input.duration = tracks_.item->duration();
        }
        input.isResizing = tracks_.isResizing;
        canvasView_->apply(input);
    }
    TimelineRuler ruler;
    ruler.start = tracks_.start;
    ruler.span = tracks_.span;
    ruler.pps = tracks_.pps;
    ruler.width = tracks_.w;
    ruler.rulerH = tracks_.rulerH;
    ruler.rate = tracks_.item ? tracks_.item->frameRate() : FrameRate();
    ruler.theme = tracks_.theme;
    ruler_->apply(ruler);
    placeChildren();
    update();
}

void TimelineTracksView::placeChildren()
{
    // Rounds outward to whole pixels, so a width of 700.3 gets 701 and the ruler's end is not
    // cropped.
    ruler_->setGeometry(QRectF(0, 0, tracks_.w, tracks_.rulerH).toAlignedRect());
    // A canvas created later would otherwise be stacked above the ruler.
    ruler_->raise();
    if (canvasView_)
        canvasView_->setGeometry(
            QRectF(0, tracks_.filmTop(), tracks_.w, tracks_.filmH() + 5 + tracks_.waveH).toAlignedRect());
}

// Positions come from the last applied tracks, not from the new widget size, so the children keep
// their extent until the next apply().
void TimelineTracksView::resizeEvent(QResizeEvent*) { placeChildren(); }

void TimelineTracksView::paintEvent(QPaintEvent*)
{
    // With the canvas on, the canvas child draws both tracks; the area under
    // it stays transparent.
    if (tracks_.canvas)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    tracksdraw::FilmSource film;
    if (tracks_.item) {
        const QUuid id = tracks_.item->id();
        const QString url = tracks_.item->url();
        // Only a settled strip asks for new pictures; an arrival draws again.
        film.thumbnail = [this, id, url](double t) {
            // The picture may arrive after this view is gone, so the callback holds a guarded
            // pointer and does nothing once it is null. Otherwise bump() triggers a repaint, which
            // asks for the picture again.
            QPointer<TimelineTracksView> self(this);
            return thumbs_.thumbnail(id, url, ticker_.settled(), [self] {
                if (self)
                    self->ticker_.bump();
            }, t);
        };
        film.nearest = [this, id](double t) { return thumbs_.nearestThumbnail(id, t); };
    }
    // The ruler child draws the ruler over this.
    tracksdraw::paintLegacy(painter, tracks_, film, false);
}

void TimelineTracksView::mousePressEvent(QMouseEvent* event)
{
    if (tracks_.canvas || !tracks_.item || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The same rectangles as paintLegacy() outlines on the film strip, so the hit areas match what
    // is drawn; a press on the waveform selects nothing.
    const QList<QRectF> rects = canvaslayout::segmentRects(tracks_.item->segments, tracks_.start, tracks_.pps,
                                                          tracks_.filmTop(), tracks_.filmH(), 0);
    for (qsizetype i = 0; i < rects.size(); ++i) {
        // The first match in list order wins, and the handler receives its index in the segment
        // list.
        if (rects[i].contains(event->position())) {
            if (onSelectSegment_)
                onSelectSegment_(i);
            event->accept();
            return;
        }
    }
    // An ignored press goes on to the parent widget.
    event->ignore();
}
