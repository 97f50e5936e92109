/*
 * Polls a player from a repeating scheduler task and paints its newest picture, scaled to fit, on
 * a dark ground. attach() starts the task, pullFrame() copies a picture when the player's count
 * has moved, showFrame() stores it and requests a repaint, and paintEvent() draws it. The player
 * is held weakly, so the view never keeps it alive. pullTask_ doubles as the running flag, with 0
 * meaning idle.
 */
#include "ui/preview/ScrubVideoView.h"

#include "player/MpvPlayer.h"

#include <QPainter>
#include <QScreen>
#include <cstdio>

namespace {

const QColor kBackground = QColor::fromRgbF(0.078f, 0.063f, 0.035f);

} // namespace

ScrubVideoView::ScrubVideoView(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), lastReport_(scheduler.clock().now())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ScrubVideoView::~ScrubVideoView()
{
    detach();
}

void ScrubVideoView::attach(const std::shared_ptr<MpvPlayer>& player, int64_t generation)
{
    const std::shared_ptr<MpvPlayer> attached = player_.lock();
    // An expired player locks to null and so never counts as the same one.
    if (generation == generation_ && attached && attached == player)
        return;
    detach();
    player_ = player;
    generation_ = generation;
    if (!player || !player->hasMovie())
        return;
    // Forgets the previous player's count, which could equal the new one's and hide its first
    // picture.
    lastRendered_ = -1;
    // Rates of 1 or less count as unknown and become 60, a pull about every 16.7 ms.
    const double refreshRate = screen() != nullptr && screen()->refreshRate() > 1 ? screen()->refreshRate() : 60.0;
    pullTask_ = scheduler_.every(1.0 / refreshRate, this, [this] { pullFrame(); });
}

void ScrubVideoView::detach()
{
    scheduler_.cancel(pullTask_);
    pullTask_ = 0;
}

void ScrubVideoView::pullFrame()
{
    if (pullTask_ == 0)
        return;
    const std::shared_ptr<MpvPlayer> player = player_.lock();
    if (!player || player->frame().isNull() || player->renderedFrames() == lastRendered_)
        return;
    lastRendered_ = player->renderedFrames();
    // A deep copy, so the shown picture does not share pixels with the player's frame.
    showFrame(player->frame().copy());
}

void ScrubVideoView::showFrame(const QImage& picture)
{
    image_ = picture;
    ++frames_;
    update();
    const double now = scheduler_.clock().now();
    if (qEnvironmentVariable("SCRUBDBG") == QLatin1String("1") && now - lastReport_ > 1.0) {
        std::fprintf(stderr, "VPFPS %d fps\n", frames_);
        frames_ = 0;
        lastReport_ = now;
    }
}

void ScrubVideoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    if (image_.isNull())
        return;
    // A 1920x1080 picture in an 800x600 view becomes 800x450 and starts at y = 75.
    const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
}
