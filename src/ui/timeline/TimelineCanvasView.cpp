/*
 * Paints a clip's film strip and waveform from prepared bitmaps and cuts the kept segments out of
 * a dark veil. The container's values enter through apply, which stores them, decides whether the
 * bitmaps still fit and asks for a paint. Dropping a bitmap means setting it to a null image; the
 * next draw finds it null and builds it, so building happens inside painting. Two delayed tasks,
 * one after scrolling and one after thumbnails arrive, drop bitmaps the same way. start_,
 * cacheBaseStart_, pps_ and leftPad_ together place a bitmap in the view, so the last two must
 * match the layout the bitmap was built for.
 */
#include "ui/timeline/TimelineCanvasView.h"

#include "store/ThemeStore.h"
#include "ui/timeline/CanvasLayout.h"
#include "ui/timeline/ThumbCache.h"

#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cl = canvaslayout;

namespace {

// Strength of the background-coloured layer over both tracks. Segments are painted again on top of
// it, which is what makes them stand out.
constexpr double kVeilAlpha = 0.62;
// Three separate delays in seconds: the zoom or size has to rest for the first, scrolling for the
// second, and the third groups thumbnail arrivals.
constexpr double kSettleSeconds = 0.2;
constexpr double kRelayoutSeconds = 0.15;
constexpr double kThumbRedrawSeconds = 0.12;
constexpr double kFilmRadius = 12;
constexpr double kWaveRadius = 9;

// A local static, so it exists from first use and is shared by all canvases of the process.
TimelineCanvasView::Probe& probe()
{
    static TimelineCanvasView::Probe installed;
    return installed;
}

QColor withAlpha(QColor color, double alpha)
{
    // Replaces the alpha instead of multiplying it. The colour is a copy, so the caller's value
    // keeps its own alpha.
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

bool devSwitch()
{
    // Read from the environment at each call, unlike CanvasMode::enabled, which keeps its first
    // answer.
    return qgetenv("QUENBY_DEV") == "1";
}

QString shortest(double value)
{
    // 17 significant digits tell any two different doubles apart, so the viewport key built from
    // these strings changes with the smallest change of zoom or size.
    return QString::number(value, 'g', 17);
}

// Rounded rectangle whose radius never exceeds half of a side.
void addRounded(QPainterPath& path, const QRectF& rect, double radius)
{
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
}

} // namespace

namespace CanvasMode {

bool enabledFor(const QByteArray& legacy, const QByteArray& canvas)
{
    // The legacy switch wins whatever the other variable holds, and it must be exactly "1":
    // neither trimming nor case folding is applied to it.
    if (legacy == "1")
        return false;
    // " Off " becomes "off" and turns the canvas off; an unknown word such as "new" leaves it on.
    const QByteArray value = canvas.trimmed().toLower();
    return !(value == "0" || value == "legacy" || value == "off" || value == "old");
}

bool enabled()
{
    // Fixed at the first call, so changing the environment afterwards has no effect in this
    // process.
    static const bool on = enabledFor(qgetenv("QUENBY_LEGACY"), qgetenv("QUENBY_CANVAS"));
    return on;
}

} // namespace CanvasMode

void TimelineCanvasView::setProbe(Probe installed)
{
    // Replaces the probe for all canvases at once; a default-constructed Probe removes it, because
    // the callers test each function before using it.
    probe() = std::move(installed);
}

TimelineCanvasView::TimelineCanvasView(QWidget* parent)
    : TimelineCanvasView(Scheduler::main(), ThumbCache::shared(), parent)
{
}

// Both references are kept, not copied, so the scheduler and the thumbnail cache must outlive the
// view; the destructor still calls the scheduler.
TimelineCanvasView::TimelineCanvasView(Scheduler& scheduler, ThumbCache& thumbs, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), thumbs_(thumbs)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The canvas does not cover all its pixels: the gap between the tracks is left unpainted, so
    // Qt must draw what lies behind it first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
    // The subscription ends with this view.
    connect(&EdgeDragStore::shared(), &EdgeDragStore::dragWillChange, this,
            [this](const std::optional<EdgeDragStore::Drag>& drag) { applyEdgeDrag(drag); });
}

TimelineCanvasView::~TimelineCanvasView()
{
    // Both tasks capture this view. An id of 0 stands for no pending task.
    scheduler_.cancel(settleWork_);
    scheduler_.cancel(thumbSettleWork_);
}

double TimelineCanvasView::scale() const
{
    // The order is override, widget ratio, last ratio seen, then 2.0. Bitmaps, alignment and the
    // cache key all take their scale from here, so they agree within a pass.
    if (scaleOverride_ > 0)
        return scaleOverride_;
    const double ratio = devicePixelRatioF();
    return ratio > 0 ? ratio : (lastScale_ > 0 ? lastScale_ : 2.0);
}

TimelineCanvasView::CacheKey TimelineCanvasView::keyFor(double pad) const
{
    // The start time is not part of the key, since a scroll can reuse the bitmaps; apply judges it
    // separately through cl::shift. The padding is part of it, because it fixes where the bitmap's
    // content begins.
    return CacheKey{item_ ? item_->id() : QUuid(),
                    pps_,
                    width_,
                    filmHeight_,
                    waveHeight_,
                    waveSrc_.size(),
                    scale(),
                    pad,
                    ThemeStore::shared().id().id()};
}

// Copies the input field by field and notes whether anything differs, so an identical layout
// causes no repaint. The bitmap decision comes last because it reads the fields updated above it.
void TimelineCanvasView::apply(const TimelineCanvas& input)
{
    bool changed = false;
    const double height = input.filmHeight + cl::kGapAfterFilm + input.waveHeight;
    // Must run before width_ and the heights are updated, as it compares them with the input. The
    // widget takes whole points rounded up while width_ stays fractional: 800.3 gives a widget 801
    // wide, and drawing is clipped at 800.3.
    if (std::fabs(width_ - input.width) > 0.01 || std::fabs(filmHeight_ + cl::kGapAfterFilm + waveHeight_ - height) > 0.01
        || size() != QSize(static_cast<int>(std::ceil(input.width)), static_cast<int>(std::ceil(height)))) {
        resize(static_cast<int>(std::ceil(input.width)), static_cast<int>(std::ceil(height)));
        changed = true;
    }
    if (std::fabs(width_ - input.width) > 0.01) {
        width_ = input.width;
        changed = true;
    }
    // Set when a different clip arrives, not when the clip goes away. It forces the peaks to be
    // copied even if the new clip has just as many.
    bool clipChanged = false;
    if (input.item && (!item_ || item_->id() != input.item->id())) {
        clipChanged = true;
        changed = true;
    } else if (!input.item && item_) {
        changed = true;
    }
    item_ = input.item;
    if (std::fabs(start_ - input.start) > 1e-9) {
        start_ = input.start;
        changed = true;
    }
    if (std::fabs(pps_ - input.pps) > 1e-9) {
        pps_ = input.pps;
        changed = true;
    }
    if (std::fabs(filmHeight_ - input.filmHeight) > 0.01) {
        filmHeight_ = input.filmHeight;
        changed = true;
    }
    if (std::fabs(waveHeight_ - input.waveHeight) > 0.01) {
        waveHeight_ = input.waveHeight;
        changed = true;
    }
    if (duration_ != input.duration) {
        duration_ = input.duration;
        changed = true;
    }
    if (isResizing_ != input.isResizing) {
        isResizing_ = input.isResizing;
        changed = true;
    }
    // Peaks are compared by count, not value, which keeps this test cheap for long lists at each
    // layout.
    if (waveSrc_.size() != input.waveSrc.size() || clipChanged) {
        waveSrc_ = input.waveSrc;
        changed = true;
    }
    if (item_) {
        const EdgeDragStore& drags = EdgeDragStore::shared();
        // The committed index is kept beside the live one so that applyEdgeDrag can return to it
        // when a drag ends without waiting for another apply.
        baseActiveIndex_ = item_->activeIndex;
        const QList<Segment> live = drags.liveSegments(*item_);
        const int64_t active = drags.activeIndex(baseActiveIndex_);
        if (live != segments_ || active != activeIndex_) {
            segments_ = live;
            activeIndex_ = active;
            update();
            changed = true;
        }
    } else if (!segments_.isEmpty()) {
        segments_.clear();
        activeIndex_ = baseActiveIndex_ = -1;
        changed = true;
    }
    const double s = scale();
    // lastScale_ both detects a change of pixel ratio and serves scale() as a fallback when the
    // widget reports none.
    if (s != lastScale_) {
        lastScale_ = s;
        changed = true;
    }
    // The start time is left out on purpose of the key's use: scrolling does not restart the
    // settle delay, while a new clip, zoom, width or film height does.
    noteViewport((item_ ? item_->id().toString(QUuid::WithoutBraces).toUpper() : QString()) + QLatin1Char('-')
                 + shortest(pps_) + QLatin1Char('-') + shortest(width_) + QLatin1Char('-') + shortest(filmHeight_));
    // Returns before the bitmaps and cacheKey_ are touched. The first apply after the resize
    // therefore compares the final size with the old key and lays out once, not at each step.
    if (isResizing_) {
        if (changed)
            update();
        return;
    }
    const double pad = cl::leftPad(start_, pps_);
    const CacheKey key = keyFor(pad);
    // A film bitmap dropped for new thumbnails counts as present here. Otherwise a scroll before
    // the next paint would cause a full layout and throw the waveform away too.
    const cl::BitmapUse use =
        cl::decide(cacheKey_ && *cacheKey_ == key, !filmBright_.isNull() || filmAwaitsThumbs_, cl::shift(start_, cacheBaseStart_, pps_),
                   leftPad_);
    if (use != cl::BitmapUse::relayout) {
        // The bitmaps still serve this paint, and the delayed task later lays them out afresh
        // around the new position.
        if (use == cl::BitmapUse::reuseAndSettle)
            scheduleSettleRebuild();
        if (changed)
            update();
        return;
    }
    // Nothing is rendered here: the layout values are fixed and the images emptied, and the paint
    // requested below does the work. The key must be stored with them, or the next apply would lay
    // out again.
    resetBitmaps(start_, pad);
    cacheKey_ = key;
    update();
}

void TimelineCanvasView::applyEdgeDrag(const std::optional<EdgeDragStore::Drag>& drag)
{
    if (!item_)
        return;
    if (drag) {
        // Works from the drag passed in, not from one read back from the store. No bitmap is
        // touched, because segment shapes are computed at each paint.
        segments_ = EdgeDragStore::shared().liveSegments(*item_, drag);
        activeIndex_ = drag->idx;
    } else {
        segments_ = item_->segments;
        activeIndex_ = baseActiveIndex_;
    }
    update();
}

void TimelineCanvasView::noteViewport(const QString& key)
{
    if (key == viewportKey_)
        return;
    viewportKey_ = key;
    // Film built from here on is told that the view is still moving, through the flag passed to
    // exactThumbnail. Once the key has rested for 0.2 s the flag turns true and a redraw follows
    // 0.12 s later, so about 0.32 s after the last zoom step.
    filmSettled_ = false;
    scheduler_.cancel(thumbSettleWork_);
    thumbSettleWork_ = scheduler_.after(kSettleSeconds, this, [this] {
        // Cleared first, so a later cancel does not name a task that has already run.
        thumbSettleWork_ = 0;
        filmSettled_ = true;
        scheduleThumbRedraw();
    });
}

// Sets the origin of a new layout and drops all four images together, since they share it. It
// leaves cacheKey_ alone; both callers store the matching key right after.
void TimelineCanvasView::resetBitmaps(double start, double pad)
{
    cacheBaseStart_ = start;
    leftPad_ = pad;
    // Padding on the left, the view itself, then kMargin on the right: the spare width is what a
    // scroll can reveal without a new layout.
    bitmapW_ = width_ + pad + cl::kMargin;
    filmBright_ = QImage();
    filmAwaitsThumbs_ = false;
    waveBase_ = QImage();
    waveBright_ = QImage();
    waveMask_ = QImage();
}

void TimelineCanvasView::scheduleSettleRebuild()
{
    // Each call restarts the delay, so a steady scroll keeps postponing the rebuild until it
    // pauses.
    scheduler_.cancel(settleWork_);
    settleWork_ = scheduler_.after(kRelayoutSeconds, this, [this] {
        settleWork_ = 0;
        settleRebuild();
    });
}

void TimelineCanvasView::settleRebuild()
{
    // The clip may have been removed during the delay. start_ and pps_ are read now, not when the
    // task was scheduled, so the layout fits the latest position.
    if (!item_)
        return;
    const double pad = cl::leftPad(start_, pps_);
    resetBitmaps(start_, pad);
    cacheKey_ = keyFor(pad);
    update();
}

void TimelineCanvasView::scheduleThumbRedraw()
{
    // Later arrivals join the pending redraw without moving it, unlike the settle delay. A long
    // stream of thumbnails thus still shows progress.
    if (thumbRedrawPending_)
        return;
    thumbRedrawPending_ = true;
    scheduler_.after(kThumbRedrawSeconds, this, [this] { thumbRedraw(); });
}

void TimelineCanvasView::thumbRedraw()
{
    // Cleared before the rebuild, so a thumbnail arriving while the film is being built can
    // schedule the next one.
    thumbRedrawPending_ = false;
    filmBright_ = QImage();
    // Still laid out: a scroll before the next paint keeps the waveform.
    filmAwaitsThumbs_ = cacheKey_.has_value();
    update();
}

void TimelineCanvasView::noteRebuild()
{
    // Calling an empty std::function throws, so the entry is tested first.
    if (probe().noteRebuild)
        probe().noteRebuild();
}

QRectF TimelineCanvasView::filmBitmapRect() const
{
    const double s = scale();
    return cl::bitmapRect(start_, cacheBaseStart_, pps_, leftPad_, bitmapW_, s, 0, cl::aligned(filmHeight_, s));
}

void TimelineCanvasView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    draw(painter);
}

QImage TimelineCanvasView::renderImage()
{
    const double s = scale();
    QImage image(std::max(1, static_cast<int>(std::lround(width() * s))),
                 std::max(1, static_cast<int>(std::lround(height() * s))), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(s);
    // A new QImage holds undefined pixels and the gap between the tracks is never painted, so it
    // has to be cleared.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    return image;
}

// Shared by paint events and renderImage. Heights and the waveform's top are aligned to the pixel
// scale before use, so both tracks and the outlines work with the same edges.
void TimelineCanvasView::draw(QPainter& painter)
{
    QElapsedTimer timer;
    timer.start();
    const double s = scale();
    const double viewWidth = width_;
    painter.setClipRect(QRectF(0, 0, viewWidth, height()));
    painter.setRenderHint(QPainter::Antialiasing);
    const double filmH = cl::aligned(filmHeight_, s);
    const double waveY = cl::aligned(filmHeight_ + cl::kGapAfterFilm, s);
    const double waveH = cl::aligned(waveHeight_, s);
    // The placeholder path asks for no bitmap, so nothing is built during a live resize; the
    // outlines still follow.
    if (isResizing_) {
        drawResizingPlaceholder(painter, viewWidth, filmH, waveY, waveH);
    } else {
        drawFilmTrack(painter, viewWidth, filmH);
        drawWaveTrack(painter, waveY, viewWidth, waveH);
    }
    drawOutlines(painter, filmH);
    if (devSwitch()) {
        const QString key = QString::asprintf("%.1fx%.1f pps%.1f pad%.0f shift%.1f", viewWidth, filmHeight_, pps_,
                                              leftPad_, cl::shift(start_, cacheBaseStart_, pps_));
        // Logs when the rounded geometry changes, not at each paint.
        if (key != loggedKey_) {
            loggedKey_ = key;
            std::fprintf(stderr, "CANVAS %s segs=%d\n", qPrintable(key), static_cast<int>(segments_.size()));
        }
    }
    // Includes any bitmap built during this paint, so a draw after a new layout reads much longer
    // than one that only shifts.
    const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    ++stats_.draws;
    stats_.lastDrawMilliseconds = elapsed;
    if (probe().noteDraw)
        probe().noteDraw(elapsed);
}

QPainterPath TimelineCanvasView::segmentClip(double y, double h, double bottomInset, double radius) const
{
    QPainterPath path;
    // With winding fill the overlap of two segments stays filled; Qt's default odd-even rule would
    // turn it into a hole.
    path.setFillRule(Qt::WindingFill);
    for (const QRectF& rect : cl::segmentRects(segments_, start_, pps_, y, h, bottomInset))
        if (rect.width() > 0 && rect.height() > 0)
            addRounded(path, rect, radius);
    return path;
}

// Paints in three layers: film or plain background, the veil across the full width, then the film
// again inside the segments.
void TimelineCanvasView::drawFilmTrack(QPainter& painter, double viewWidth, double filmH)
{
    const QImage& image = filmBitmap();
    const QRectF where = cl::bitmapRect(start_, cacheBaseStart_, pps_, leftPad_, bitmapW_, scale(), 0, filmH);
    if (!image.isNull())
        painter.drawImage(where.topLeft(), image);
    else
        painter.fillRect(QRectF(0, 0, viewWidth, filmH), T::well());
    painter.fillRect(QRectF(0, 0, viewWidth, filmH), withAlpha(T::bg(), kVeilAlpha));
    if (image.isNull() || segments_.isEmpty())
        return;
    // The kept segments show the film without the veil; the image is the
    // brush, so the rounded edges come out antialiased.
    QBrush brush(image);
    // Moves the brush to where the image was drawn, so the bright film lines up with the veiled
    // film beneath it.
    brush.setTransform(QTransform::fromTranslate(where.x(), where.y()));
    painter.fillPath(segmentClip(0, filmH, 0, kFilmRadius), brush);
}

void TimelineCanvasView::drawWaveTrack(QPainter& painter, double y, double viewWidth, double h)
{
    QPainterPath background;
    addRounded(background, QRectF(0, y, viewWidth, h), 4);
    painter.fillPath(background, T::bg());
    // Without peaks or a positive duration the track stays an empty rounded box. The negated test
    // also catches a NaN duration.
    if (waveSrc_.isEmpty() || !(duration_ > 0))
        return;
    const QImage& base = waveBitmap(false);
    const QRectF where = cl::bitmapRect(start_, cacheBaseStart_, pps_, leftPad_, bitmapW_, scale(), y, h);
    if (!base.isNull())
        painter.drawImage(where.topLeft(), base);
    painter.fillRect(QRectF(0, y, viewWidth, h), withAlpha(T::bg(), kVeilAlpha));
    // Refers to another member than base does, so building it leaves base valid.
    const QImage& bright = waveBitmap(true);
    if (bright.isNull() || segments_.isEmpty())
        return;
    QBrush brush(bright);
    brush.setTransform(QTransform::fromTranslate(where.x(), where.y()));
    painter.fillPath(segmentClip(y, h, 2, kWaveRadius), brush);
}

void TimelineCanvasView::drawResizingPlaceholder(QPainter& painter, double viewWidth, double filmH, double waveY,
                                                 double waveH)
{
    painter.fillRect(QRectF(0, 0, viewWidth, filmH), T::well());
    QPainterPath background;
    addRounded(background, QRectF(0, waveY, viewWidth, waveH), 4);
    painter.fillPath(background, T::bg());
    // The same faint band in every theme.
    painter.fillRect(QRectF(0, waveY + waveH / 2 - waveH / 4, viewWidth, waveH / 2), QColor(217, 177, 131, 54));
}

void TimelineCanvasView::drawOutlines(QPainter& painter, double filmH)
{
    if (segments_.isEmpty())
        return;
    const QList<QRectF> rects = cl::segmentRects(segments_, start_, pps_, 0, filmH, 0);
    painter.setBrush(Qt::NoBrush);
    for (qsizetype i = 0; i < rects.size(); ++i) {
        // Relies on segmentRects giving one rectangle per segment in the same order; dropping
        // empty ones from the list would shift the highlight.
        const bool active = i == activeIndex_;
        const double line = active ? 1.8 : 1.1;
        // Moves the edge in by half the pen width so that the stroke stays inside the segment: 0.9
        // on each side for the active one's 1.8.
        const QRectF inner = rects[i].adjusted(line / 2, line / 2, -line / 2, -line / 2);
        if (!(inner.width() > 0) || !(inner.height() > 0))
            continue;
        QPen pen(withAlpha(T::gold(), active ? 0.9 : 0.45), line);
        painter.setPen(pen);
        const double r = std::min({kFilmRadius, inner.width() / 2, inner.height() / 2});
        painter.drawRoundedRect(inner, r, r);
    }
    painter.setPen(Qt::NoPen);
}

// The size is rounded to whole pixels and is at least 1 × 1. The pixels are left undefined, so
// callers must cover the whole image; a failed allocation comes back as a null image.
QImage TimelineCanvasView::makeBitmap(double widthPoints, double heightPoints) const
{
    const double s = scale();
    QImage image(std::max(1, static_cast<int>(std::lround(widthPoints * s))),
                 std::max(1, static_cast<int>(std::lround(heightPoints * s))), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(s);
    return image;
}

const QImage& TimelineCanvasView::filmBitmap()
{
    // Without a clip the null image is returned, and drawFilmTrack then shows the plain
    // background.
    if (!filmBright_.isNull() || !item_)
        return filmBright_;
    QElapsedTimer timer;
    timer.start();
    const double s = scale();
    const double fh = cl::aligned(filmHeight_, s);
    QImage image = makeBitmap(bitmapW_, fh);
    if (image.isNull())
        return filmBright_;
    image.fill(T::well());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const SourceItem& item = *item_;
    const FrameGrid grid = item.frameGrid();
    const double fps = grid.rate().fps();
    const bool deep = cl::isDeepZoom(pps_, fps);
    // The view's left edge in bitmap coordinates, which differs from leftPad_ if the view has
    // scrolled since the layout.
    const double viewLeft = cl::shift(start_, cacheBaseStart_, pps_) + leftPad_;
    const cl::CellRange cells = cl::filmCells(leftPad_, bitmapW_);
    // The cache may run the callback after this view is gone; the guarded pointer then reads as
    // null and the arrival is ignored.
    QPointer<TimelineCanvasView> weak(this);
    const ThumbCache::Arrival arrival = [weak] {
        if (weak)
            weak->scheduleThumbRedraw();
    };
    const qsizetype stillCount = item.thumbnails.size();
    for (int64_t m = cells.first; m <= cells.last; ++m) {
        const double left = leftPad_ + cl::kCellWidth * static_cast<double>(m);
        // Cell 0 begins at leftPad_, which stands for cacheBaseStart_; cell m lies m × kCellWidth
        // / pps seconds from it. The lower bound on pps avoids a division by zero.
        const double t = grid.time(cl::kCellWidth * static_cast<double>(m) / std::max(pps_, 0.0001) + cacheBaseStart_);
        QImage picture;
        double veil = 0;
        // Exact frames are requested just for cells near the view at deep zoom; other cells go
        // straight to the fallbacks.
        if (deep && cl::isNearView(left, viewLeft, width_)) {
            if (auto thumb = thumbs_.exactThumbnail(item.id(), item.url(), grid.frame(t), grid, filmSettled_, arrival)) {
                picture = thumb->image;
                veil = thumb->exact ? 0.18 : 0.3;
            }
        }
        // Tries the cache's picture for this time, then its nearest one, then the clip's own
        // stills. The veil darkens as the match gets looser, from 0.18 through 0.3 to 0.35.
        if (picture.isNull()) {
            if (auto fast = thumbs_.thumbnail(item.id(), item.url(), true, arrival, t)) {
                picture = *fast;
                veil = 0.18;
            } else if (auto nearest = thumbs_.nearestThumbnail(item.id(), t)) {
                picture = *nearest;
                veil = 0.3;
            } else if (stillCount > 0) {
                // With 10 stills over 50 s, t = 20 picks still 4. At t = 50 the result is 10,
                // which the clamp below brings back to 9.
                const auto index = static_cast<qsizetype>(static_cast<double>(stillCount) * t / std::max(duration_, 0.001));
                picture = item.thumbnails[std::clamp<qsizetype>(index, 0, stillCount - 1)];
                veil = 0.35;
            }
        }
        // The cell keeps the background filled in above until a later rebuild finds a picture.
        if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
            continue;
        const QRectF cell(left, 0, cl::kCellWidth, fh);
        // The larger factor fills the cell and lets the rest overflow. A 160 × 90 picture in a
        // cell 100 × 61 takes 0.678, not 0.625, and becomes about 108 × 61, cropped at both sides
        // by the clip.
        const double factor = std::max(cl::kCellWidth / picture.width(), fh / picture.height());
        const QSizeF drawn(picture.width() * factor, picture.height() * factor);
        painter.save();
        painter.setClipRect(cell);
        painter.drawImage(QRectF(cell.center().x() - drawn.width() / 2, cell.center().y() - drawn.height() / 2,
                                 drawn.width(), drawn.height()),
                          picture);
        painter.restore();
        painter.fillRect(cell, QColor(0, 0, 0, static_cast<int>(std::lround(veil * 255))));
    }
    // Qt deep-copies an image that is still being painted on; ending the painter first lets the
    // assignment share the pixels.
    painter.end();
    filmBright_ = image;
    filmAwaitsThumbs_ = false;
    ++stats_.filmBuilds;
    noteRebuild();
    if (devSwitch())
        std::fprintf(stderr, "REBUILD film %.1fms cells=%d w=%.0f\n", static_cast<double>(timer.nsecsElapsed()) / 1e6,
                     static_cast<int>(cells.count()), bitmapW_);
    return filmBright_;
}

const QImage& TimelineCanvasView::waveMask()
{
    if (!waveMask_.isNull())
        return waveMask_;
    const cl::WaveBars bars = cl::waveBars(waveSrc_, duration_, width_, start_, pps_, leftPad_, bitmapW_);
    waveBarCount_ = static_cast<int>(bars.bars.size());
    if (bars.bars.isEmpty())
        return waveMask_;
    const double s = scale();
    // Rounded exactly as in makeBitmap, so mask and gradient have the same pixel size when they
    // are combined.
    QImage mask(std::max(1, static_cast<int>(std::lround(bitmapW_ * s))),
                std::max(1, static_cast<int>(std::lround(waveHeight_ * s))), QImage::Format_ARGB32_Premultiplied);
    // A full colour image, not an alpha-only one: the painter's fast paths
    // are for these, and an alpha-only mask painted a hundred times slower.
    if (mask.isNull())
        return waveMask_;
    mask.setDevicePixelRatio(s);
    mask.fill(Qt::transparent);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const double barWidth = cl::waveBarWidth(bars.pitch);
    const double middle = waveHeight_ / 2;
    // Bar by bar: one path of a thousand bars fills a hundred times slower
    // than the bars one at a time. Their half-point corner rounding (one
    // device pixel at most) is left out: it made the mask four times slower
    // to draw. A full bar is 1.24 times the track and is cut by the mask's
    // edges.
    for (const cl::WaveBar& bar : bars.bars) {
        // Skips bars wholly outside the bitmap; one that crosses the left edge is still drawn in
        // part.
        if (!(bar.x > -barWidth && bar.x < bitmapW_))
            continue;
        // At a height of 32 a peak of 0.5 gives half = 9.92, a bar 19.84 high. The floor of 0.02
        // keeps silence visible as a line about 0.8 high.
        const double half = waveHeight_ * std::max(bar.value, 0.02) * 0.62;
        painter.drawRect(QRectF(bar.x, middle - half, barWidth, 2 * half));
    }
    painter.end();
    waveMask_ = mask;
    return waveMask_;
}

const QImage& TimelineCanvasView::waveBitmap(bool bright)
{
    // A reference to the member itself, so the result is stored by assigning to it. Left null when
    // there are no bars or no memory, and the next paint tries again.
    QImage& slot = bright ? waveBright_ : waveBase_;
    if (!slot.isNull())
        return slot;
    QElapsedTimer timer;
    timer.start();
    const QImage& mask = waveMask();
    if (mask.isNull())
        return slot;
    QImage image = makeBitmap(bitmapW_, waveHeight_);
    if (image.isNull())
        return slot;
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, waveHeight_);
    if (bright) {
        gradient.setColorAt(0, withAlpha(T::goldHi(), 0.95));
        gradient.setColorAt(1, withAlpha(T::goldDim(), 0.5));
    } else {
        gradient.setColorAt(0, withAlpha(T::gold(), 0.85));
        gradient.setColorAt(1, withAlpha(T::goldDim(), 0.4));
    }
    // The gradient over the whole bitmap, kept only where the bars are.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Source mode overwrites the undefined pixels makeBitmap leaves; normal blending would mix the
    // translucent gradient with them.
    painter.fillRect(QRectF(0, 0, bitmapW_, waveHeight_), gradient);
    // Multiplies the gradient by the mask's alpha, so its white colour does not matter: 0.8 under
    // a half-covered bar edge becomes 0.4.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(QPointF(0, 0), mask);
    painter.end();
    slot = image;
    ++stats_.waveBuilds;
    noteRebuild();
    if (devSwitch())
        std::fprintf(stderr, "REBUILD wave%.1f %.1fms bars=%d\n", bright ? 1.0 : 0.0,
                     static_cast<double>(timer.nsecsElapsed()) / 1e6, waveBarCount_);
    return slot;
}
