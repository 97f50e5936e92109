#pragma once

#include "ui/controls/QueuedRefresh.h"

#include <QLabel>
#include <QWidget>
#include <functional>

class AppState;
class PlayModeSwitch;
class ZoomNSButton;
class ZoomSlider;

// What the player bar's buttons do. Each defaults to the model's command of
// the same name (PlayerBarCommands::of); a command left empty disables its
// button, so the bar never offers what cannot run.
struct PlayerBarCommands {
    std::function<void(int)> jumpSegment;
    std::function<void()> stopToIn;
    std::function<void(int)> stepFrames;
    std::function<void()> saveFrameAsPNG;
    std::function<void()> toggleMute;
    std::function<void()> toggleFullScreen;

    static PlayerBarCommands of(AppState& state);
};

// The transport bar under the preview of the current source: the progress
// slider with the playhead and the clip's length over a row of transport
// buttons, the play-mode switch, frame steps, the frame save, volume, mute
// and full screen. It keeps no state: it follows the playhead and the model
// and calls the model. Hidden while no source is current.
class PlayerBar : public QWidget {
    Q_OBJECT

public:
    explicit PlayerBar(AppState& state, QWidget* parent = nullptr);
    PlayerBar(AppState& state, PlayerBarCommands commands, QWidget* parent = nullptr);

    // Reads the model and the playhead again.
    void refresh();

    ZoomSlider* progressSlider() const { return progress_; }
    ZoomSlider* volumeSlider() const { return volume_; }
    QLabel* currentTime() const { return current_; }
    QLabel* totalTime() const { return total_; }
    ZoomNSButton* previousButton() const { return previous_; }
    ZoomNSButton* nextButton() const { return next_; }
    ZoomNSButton* playButton() const { return play_; }
    ZoomNSButton* stopButton() const { return stop_; }
    ZoomNSButton* frameBackButton() const { return frameBack_; }
    ZoomNSButton* frameForwardButton() const { return frameForward_; }
    ZoomNSButton* saveFrameButton() const { return saveFrame_; }
    ZoomNSButton* muteButton() const { return mute_; }
    ZoomNSButton* fullScreenButton() const { return fullScreen_; }
    PlayModeSwitch* playModeSwitch() const { return modeSwitch_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void seekFraction(double fraction);

    AppState& state_;
    PlayerBarCommands commands_;
    ZoomSlider* progress_;
    QLabel* current_;
    QLabel* total_;
    ZoomNSButton* previous_;
    ZoomNSButton* next_;
    ZoomNSButton* play_;
    ZoomNSButton* stop_;
    PlayModeSwitch* modeSwitch_;
    ZoomNSButton* frameBack_;
    ZoomNSButton* frameForward_;
    ZoomNSButton* saveFrame_;
    ZoomSlider* volume_;
    ZoomNSButton* mute_;
    ZoomNSButton* fullScreen_;
    QueuedRefresh refreshLater_{this, [this] { refresh(); }};
};
