#pragma once

#include "system/Scheduler.h"

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>

class MpvPlayer;

// Shows a player's pictures by pulling the newest one on every display
// refresh, independent of the player's own repaint notices. No window places
// it today; it is kept for scrubbing experiments.
//
// mpv has no per-time picture output to pull from, so each refresh takes the
// player's newest rendered picture (the picture at the player's own time);
// targetTime is kept but cannot choose a picture. The pull runs on the main
// thread from a repeating timer at the screen's refresh rate, so nothing is
// shared with another thread.
class ScrubVideoView : public QWidget {
    Q_OBJECT
public:
    explicit ScrubVideoView(Scheduler& scheduler = Scheduler::main(), QWidget* parent = nullptr);
    ~ScrubVideoView() override;

    // Nothing when the same living player comes with the same generation;
    // otherwise detaches and attaches to this one. A player without a movie
    // leaves the view idle.
    void attach(const std::shared_ptr<MpvPlayer>& player, int64_t generation);
    void detach();

    double targetTime = 0;

    bool isPulling() const { return pullTask_ != 0; }
    // Pictures shown since the last rate report.
    int framesSinceReport() const { return frames_; }
    const QImage& shownImage() const { return image_; }

    // One refresh: shows the player's picture when it is new.
    void pullFrame();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showFrame(const QImage& picture);

    Scheduler& scheduler_;
    std::weak_ptr<MpvPlayer> player_;
    int64_t generation_ = -1;
    Scheduler::TaskId pullTask_ = 0;
    int64_t lastRendered_ = -1;
    QImage image_;
    int frames_ = 0;
    double lastReport_;
};
