/*
 * Chooses between the player's picture and a decoded still frame, and paints the still or a
 * placeholder beneath the player view. A still passes through three steps: loadStillFrame() picks
 * the frame and raises the run number, decodeStill() decodes it on the global thread pool, and
 * stillArrived() stores the result back on the main thread unless a newer run has begun. The
 * loading state is touched on the main thread alone, so it needs no lock. Source changes, playhead
 * moves, showing the pane and rebuild() can each start the loader.
 */
#include "ui/preview/PreviewPane.h"

#include "model/AppState.h"
#include "model/MediaAssets.h"
#include "model/PlayheadStore.h"
#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/controls/Icons.h"
#include "ui/preview/HUDOverlay.h"
#include "ui/preview/PlayerLayerView.h"
#include "ui/preview/ScrubPreviewer.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QVariantAnimation>
#include <cmath>
#include <cstdio>

namespace {

// Exactly "1" turns a switch on; unset, empty or "true" counts as off.
bool switchOn(const char* name)
{
    return qEnvironmentVariable(name) == QLatin1String("1");
}

// The dash stands for no source, so gaining the first source or losing the last one also counts as
// a change of identity.
QString identityOf(const AppState& state)
{
    const std::optional<SourceItem> item = state.currentItem();
    return item ? item->id().toString(QUuid::WithoutBraces) : QStringLiteral("-");
}

} // namespace

PreviewPane::PreviewPane(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), hud_(new HUDOverlay(this)), playerView_(new PlayerLayerView(nullptr, this))
{
    setObjectName(QStringLiteral("previewPane"));
    hud_->hide();
    playerView_->hide();
    loaderIdentity_ = identityOf(state_);
    connect(&PlayheadStore::shared(), &PlayheadStore::valueWillChange, this, &PreviewPane::playheadWillChange);
    // The model publishes before it stores: look again once it has.
    const auto later = [this] {
        // The order matters: checkCurrentSource() may begin a switch and load its still, and
        // rebuild() then sees the switch and does not queue a second load.
        QMetaObject::invokeMethod(this, [this] { checkCurrentSource(); rebuild(); }, Qt::QueuedConnection);
    };
    connect(&state_, &AppState::sourcesWillChange, this, later);
    connect(&state_, &AppState::primaryIDWillChange, this, later);
    connect(&state_, &AppState::isPlayingWillChange, this, later);
    connect(&state_, &AppState::playerChanged, this, [this] { rebuild(); });
    connect(&state_, &AppState::objectWillChange, this, qOverload<>(&QWidget::update));
    connect(&ScrubPreviewer::shared(), &ScrubPreviewer::imageWillChange, this, qOverload<>(&QWidget::update));
    rebuild();
}

QString PreviewPane::stillKey(const QUuid& id, double playhead)
{
    // Truncating to hundredths lets nearby times share a still: 12.341 and 12.349 both end in 1234
    // and need one decode.
    return id.toString(QUuid::WithoutBraces) + QLatin1Char('-')
        + QString::number(static_cast<int64_t>(std::trunc(playhead * 100)));
}

QRectF PreviewPane::stillRect() const
{
    const QRectF area = QRectF(rect()).adjusted(mediaInset, mediaInset, -mediaInset, -mediaInset);
    const std::optional<QImage>& image = shownImage();
    if (!image || image->isNull() || area.width() <= 0 || area.height() <= 0)
        return {};
    // The player view covers the same inset area, so both pictures line up. A pane of 1000x600
    // leaves 976x576, where a 1920x1080 image fits as 976x549.
    const QSizeF fitted = QSizeF(image->size()).scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

const std::optional<QImage>& PreviewPane::shownImage() const
{
    // A scrub picture, while there is one, stands in for the still frame.
    const std::optional<QImage>& scrub = ScrubPreviewer::shared().image();
    // This is a reference to the live picture, so it must not be kept across a change of either
    // image.
    return scrub ? scrub : vm_.image;
}

// Runs before the model has stored the new playhead, so the seek uses the value passed in, while
// the loader, which reads the model, is queued until after the store.
void PreviewPane::playheadWillChange(double value)
{
    if (!state_.isPlaying())
        state_.requestSeek(value);
    // The player covers the still frame once it has a picture; until then
    // (or without a player) the still follows the playhead.
    if (stillFailed_ || stillNeeded())
        QMetaObject::invokeMethod(this, [this] { loadStillFrame(); }, Qt::QueuedConnection);
}

bool PreviewPane::stillNeeded() const
{
    return !playerView_->hasPicture();
}

bool PreviewPane::stillIsCurrent() const
{
    // During a switch the dimmed cover counts as current although it has no key; otherwise
    // paintEvent() would refuse to draw it.
    if (vm_.switching)
        return true;
    const std::optional<SourceItem> item = state_.currentItem();
    return item && vm_.imageKey == stillKey(item->id(), state_.playhead());
}

void PreviewPane::checkCurrentSource()
{
    const QString identity = identityOf(state_);
    // The source list also signals changes that leave the current source as it is; those need no
    // new still.
    if (identity == loaderIdentity_)
        return;
    loaderIdentity_ = identity;
    loadStillFrame();
}

void PreviewPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadStillFrame();
}

void PreviewPane::loadStillFrame()
{
    const std::optional<SourceItem> item = state_.currentItem();
    // The frame asked for already is on its way: the run stays.
    if (item && !state_.isPlaying() && vm_.itemID == item->id() && !stillFailed_
        && stillKey(item->id(), state_.playhead()) == vm_.loadingKey)
        return;
    // Raised ahead of the checks for playing and for a missing source, so both of these also
    // discard a decode still under way.
    const uint64_t run = ++loaderRun_;
    stillFailed_ = false;
    if (state_.isPlaying())
        return;
    if (!item) {
        vm_.image.reset();
        vm_.itemID.reset();
        vm_.loadingKey.clear();
        update();
        return;
    }
    // A new source forgets the old keys, starts dimming and shows its first thumbnail, if it has
    // one, until the exact frame arrives.
    if (vm_.itemID != item->id()) {
        vm_.itemID = item->id();
        vm_.loadingKey.clear();
        vm_.imageKey.clear();
        setSwitching(true);
        vm_.switchStart = state_.scheduler().clock().now();
        if (!item->thumbnails.isEmpty())
            vm_.image = item->thumbnails.first();
        update();
    }
    const double t = state_.playhead();
    const QString key = stillKey(item->id(), t);
    if (key == vm_.loadingKey)
        return;
    vm_.loadingKey = key;
    const QString path = item->url();
    // Nothing right to show meanwhile (the player went away and the still is
    // another frame's): no reason to wait.
    if (vm_.switching || (stillNeeded() && !stillIsCurrent())) {
        decodeStill(run, path, t);
        return;
    }
    // A newer run within the wait makes this one lapse: of two runs 20 ms apart, the later alone
    // decodes, 60 ms after it was asked for.
    state_.scheduler().after(stillWaitSeconds, this, [this, run, path, t] {
        if (run == loaderRun_)
            decodeStill(run, path, t);
    });
}

// Gathers the grid, key and path on the main thread, so that the worker uses its own copies and
// never reads the pane or the model.
void PreviewPane::decodeStill(uint64_t run, const QString& path, double t)
{
    const std::optional<SourceItem> item = state_.currentItem();
    const FrameGrid grid = item ? item->frameGrid() : FrameGrid();
    const QString key = item ? stillKey(item->id(), t) : QString();
    QPointer<PreviewPane> weak(this);
    QThreadPool::globalInstance()->start(
        [weak, run, key, path, grid, t] {
            std::optional<QImage> image = MediaAssets::frameImageOnGrid(path, grid, t, maxStillPixels);
            // Posted to the application object because the pane may be destroyed during the
            // decode; the weak pointer is then tested on the main thread, where widgets are
            // deleted.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, run, key, image = std::move(image)] {
                    if (PreviewPane* pane = weak.data())
                        pane->stillArrived(run, key, image);
                },
                Qt::QueuedConnection);
        },
        QThread::HighPriority);
}

void PreviewPane::stillArrived(uint64_t run, const QString& key, const std::optional<QImage>& image)
{
    // A newer run has taken over, and this late result must not overwrite its state.
    if (run != loaderRun_)
        return;
    if (!image) {
        // Not dimmed for ever: the placeholder shows, and the next playhead
        // move asks again.
        setSwitching(false);
        vm_.image.reset();
        vm_.imageKey.clear();
        vm_.loadingKey.clear();
        stillFailed_ = true;
        update();
        return;
    }
    // shownImage() prefers the scrub picture, which would otherwise go on hiding the new still.
    ScrubPreviewer::shared().setImage(std::nullopt);
    vm_.image = *image;
    // The key names the time that was asked for, so stillIsCurrent() can reject the image if the
    // playhead has moved since.
    vm_.imageKey = key;
    // Must come before setSwitching(false), which clears the flag tested here. The clock counts
    // seconds: 0.25 prints as 250 ms.
    if (vm_.switching && switchOn("QUENBY_DEV"))
        std::fprintf(stderr, "PREVIEW ready %.0f ms\n", (state_.scheduler().clock().now() - vm_.switchStart) * 1000);
    setSwitching(false);
    update();
}

void PreviewPane::setSwitching(bool switching)
{
    // Repeated calls with the same value must not restart the easing.
    if (vm_.switching == switching)
        return;
    vm_.switching = switching;
    // Eases between the dimmed cover and the exact frame.
    if (!opacity_) {
        opacity_ = new QVariantAnimation(this);
        opacity_->setDuration(dimMilliseconds);
        opacity_->setEasingCurve(QEasingCurve::OutQuad);
        connect(opacity_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            imageOpacity_ = value.toDouble();
            update();
        });
    }
    opacity_->stop();
    // Starts from the opacity on screen, so a reversal halfway does not jump: turned back at 0.6,
    // it eases from 0.6 to 1.0.
    opacity_->setStartValue(imageOpacity_);
    opacity_->setEndValue(switching ? dimmedOpacity : 1.0);
    opacity_->start();
}

void PreviewPane::rebuild()
{
    const std::optional<SourceItem> item = state_.currentItem();
    // Paused on a movie whose clock restarts, the player cannot show the
    // playhead's frame: the still frame, decoded on the carried-on clock, does.
    const bool showPlayer = !switchOn("NOPLAYER") && state_.player && !state_.playerBroken
        && (state_.isPlaying() || state_.player->showsPausedFrames());
    // Passing null makes the view drop its player, after which hasPicture() is false and the still
    // frame is needed again.
    playerView_->setPlayer(showPlayer ? state_.player : nullptr);
    playerView_->setVisible(showPlayer);
    if (item && !switchOn("NOHUD")) {
        hud_->setItem(*item);
        hud_->move(HUDOverlay::inset, HUDOverlay::inset);
        hud_->show();
        // The player view was created after the chip and would otherwise lie on top of it.
        hud_->raise();
    } else {
        hud_->hide();
    }
    update();
    // A released or failed player leaves the still beneath, which must be
    // the playhead's frame (after an import the playhead stays where it was).
    if (!vm_.switching && stillNeeded() && !stillIsCurrent())
        QMetaObject::invokeMethod(this, [this] { loadStillFrame(); }, Qt::QueuedConnection);
}

void PreviewPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The view's own resize handler then passes the new size on to the player.
    playerView_->setGeometry(rect().adjusted(mediaInset, mediaInset, -mediaInset, -mediaInset));
}

void PreviewPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 13, 13);
    painter.setClipPath(clip);
    painter.fillPath(clip, T::panel());
    if (switchOn("NOPLAYER"))
        return;

    // The still frame lies under the player's picture, which covers the
    // same rectangle once the player has drawn.
    // A still of another frame is never shown: the player's picture, when
    // there is one, covers this; otherwise the playhead's still is coming.
    const std::optional<QImage>& image = shownImage();
    // A scrub picture has no still key to compare, so it is drawn without the check for the
    // playhead's frame.
    const bool scrubbing = ScrubPreviewer::shared().image().has_value();
    if (image && !image->isNull() && (scrubbing || stillIsCurrent())) {
        painter.setOpacity(imageOpacity_);
        painter.drawImage(stillRect(), *image);
        painter.setOpacity(1.0);
        return;
    }
    // A visible player view that has no picture yet leaves the bare panel, with no placeholder
    // behind it.
    if (playerView_->isVisible())
        return;
    const std::optional<SourceItem> item = state_.currentItem();
    if (!item && state_.sources().isEmpty())
        return;
    const double side = icons::sideForFont(26);
    const QString caption = !item      ? L(QStringLiteral("导入素材后在此预览"))
                            : stillFailed_ ? L(QStringLiteral("无法解码此帧"))
                                           : L(QStringLiteral("正在解码预览帧…"));
    const QFont font = T::font(11.5);
    const double textHeight = QFontMetricsF(font).height();
    // Centres icon, gap of 8 and caption as one block: with height 300, icon 30 and text 16, the
    // icon starts at 123 and the caption at 161.
    const double top = (height() - side - 8 - textHeight) / 2;
    icons::paint(painter, QStringLiteral("film"), QRectF((width() - side) / 2, top, side, side), T::text4());
    painter.setFont(font);
    painter.setPen(T::text3());
    painter.drawText(QRectF(0, top + side + 8, width(), textHeight), Qt::AlignHCenter | Qt::AlignTop, caption);
}
