#pragma once

#include "model/AppState.h"

#include <QWidget>
#include <functional>

// The two-part capsule of the player bar: "整条" plays the whole clip,
// "本段" the active segment. A tap on either half reports its mode, also
// when it is already selected (the model then ignores it).
class PlayModeSwitch : public QWidget {
    Q_OBJECT

public:
    explicit PlayModeSwitch(QWidget* parent = nullptr);

    AppState::PlayMode mode() const { return mode_; }
    void setMode(AppState::PlayMode mode);
    std::function<void(AppState::PlayMode)> onChange;

    // Each half's capsule, in the switch's coordinates.
    QRectF halfRect(AppState::PlayMode mode) const;
    QString title(AppState::PlayMode mode) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double halfWidth(AppState::PlayMode mode) const;

    AppState::PlayMode mode_ = AppState::PlayMode::segment;
};
