#pragma once

#include "player/Player.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class MpvPlayer;

// The player's picture: paints the newest frame of the model's player,
// aspect-fit and centred, over a clear background. It takes no clicks, so
// they reach whatever lies under it.
//
// Made by the preview pane with the model's player (AppState::player) once
// there is one; the pane calls setPlayer() with the model's player at every
// rebuild. The view keeps the player weakly: a player the model releases
// stops showing at once. A player that renders nothing (a test double)
// leaves the view clear.
class PlayerLayerView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerLayerView(const std::shared_ptr<Player>& player, QWidget* parent = nullptr);

    // Does nothing when it is the player already shown.
    void setPlayer(const std::shared_ptr<Player>& player);
    // The rectangle the picture fills: the video's aspect ratio fitted into
    // the view; empty while the video's size is unknown.
    QRectF videoRect() const;
    // The view paints a picture of its player (a player still loading, or one
    // that renders nothing, leaves it clear).
    bool hasPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MpvPlayer* shownPlayer() const;
    void updateRenderBox();

    std::weak_ptr<Player> player_;
    QPointer<MpvPlayer> mpv_;
    QMetaObject::Connection frameConnection_;
};
