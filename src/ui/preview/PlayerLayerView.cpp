/*
 * Draws the frames an MpvPlayer renders and tells that player how large to render them.
 * setPlayer() moves the frame signal to the new player and sends it the view's size; from then on
 * each rendered frame schedules a repaint. The other methods reach the player through
 * shownPlayer().
 */
#include "ui/preview/PlayerLayerView.h"

#include "player/MpvPlayer.h"

#include <QPainter>
#include <QResizeEvent>
#include <cmath>

PlayerLayerView::PlayerLayerView(const std::shared_ptr<Player>& player, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setPlayer(player);
}

void PlayerLayerView::setPlayer(const std::shared_ptr<Player>& player)
{
    if (player && player_.lock() == player)
        return;
    // The former player may live on elsewhere; still connected, its frames would keep repainting
    // this view.
    disconnect(frameConnection_);
    player_ = player;
    // Null for an absent player as well as for another kind of Player, and either leaves the view
    // clear.
    mpv_ = dynamic_cast<MpvPlayer*>(player.get());
    if (mpv_)
        frameConnection_ = connect(mpv_, &MpvPlayer::frameRendered, this, qOverload<>(&QWidget::update));
    updateRenderBox();
    update();
}

MpvPlayer* PlayerLayerView::shownPlayer() const
{
    return player_.expired() ? nullptr : mpv_.data();
}

void PlayerLayerView::updateRenderBox()
{
    // Render at the size shown, in device pixels: the sharpest picture for the
    // least work.
    if (MpvPlayer* player = shownPlayer()) {
        // Rounded up so that no device pixel is missed: a width of 333 at ratio 1.5 is 499.5,
        // rendered as 500.
        const qreal ratio = devicePixelRatioF();
        player->setRenderBox(QSize(static_cast<int>(std::ceil(width() * ratio)),
            static_cast<int>(std::ceil(height() * ratio))));
    }
}

QRectF PlayerLayerView::videoRect() const
{
    MpvPlayer* player = shownPlayer();
    if (player == nullptr || player->videoSize().width() <= 1)
        return {};
    // A 1920x1080 video in an 800x600 view becomes 800x450, placed 75 from the top.
    const QSizeF fitted = QSizeF(player->videoSize()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0), fitted);
}

bool PlayerLayerView::hasPicture() const
{
    MpvPlayer* player = shownPlayer();
    return isVisible() && player != nullptr && !player->frame().isNull();
}

void PlayerLayerView::paintEvent(QPaintEvent*)
{
    MpvPlayer* player = shownPlayer();
    if (player == nullptr || player->frame().isNull())
        return;
    const QRectF target = videoRect();
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, player->frame());
}

void PlayerLayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateRenderBox();
}
