#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <optional>

class AppState;
class HUDOverlay;
class PlayerLayerView;
class QVariantAnimation;

// The still frame of the preview and its loading state.
struct PreviewVM {
    // The still frame, or during a switch the source's cover.
    std::optional<QImage> image;
    // The still key of `image` when it is a decoded still frame; empty for
    // the cover. A still whose key is not the playhead's is not shown.
    QString imageKey;
    // The key of the still frame asked for last: source id and playhead
    // hundredth ("<uuid>-1234" for 12.345 s).
    QString loadingKey;
    // The source `image` belongs to.
    std::optional<QUuid> itemID;
    // The current source changed and its first exact frame has not come:
    // the image is dimmed.
    bool switching = false;
    double switchStart = 0;
};

// The preview of the current source, inside the centre's panel: the
// player's picture once the model holds a player, else the exact still frame
// at the playhead, decoded off the main thread (the cover, dimmed, while a
// newly current source's first frame is decoded), else a placeholder; the
// heads-up chip in the top-left corner.
//
// It also turns every playhead change made while paused into a seek request
// of the model, so the player's picture follows the timeline, the keyboard
// and the player bar. The first such request makes the player.
//
// NOPLAYER=1: no picture at all; NOHUD=1: no chip.
class PreviewPane : public QWidget {
    Q_OBJECT

public:
    static constexpr int mediaInset = 12;
    static constexpr double maxStillPixels = 1024;
    static constexpr double stillWaitSeconds = 0.06;
    static constexpr double dimmedOpacity = 0.35;
    static constexpr int dimMilliseconds = 120;

    explicit PreviewPane(AppState& state, QWidget* parent = nullptr);

    const PreviewVM& vm() const { return vm_; }
    // The still frame's opacity now (it eases to 0.35 and back).
    double imageOpacity() const { return imageOpacity_; }
    HUDOverlay* hud() const { return hud_; }
    PlayerLayerView* playerView() const { return playerView_; }
    // The key of a source id and playhead time.
    static QString stillKey(const QUuid& id, double playhead);
    // The rectangle the still frame fills.
    QRectF stillRect() const;

    // Runs the still-frame loader now (also when the pane comes on screen
    // and whenever the current source changes); an older run is dropped.
    void loadStillFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    // What the still-frame area shows: the scrub picture, else the still frame.
    const std::optional<QImage>& shownImage() const;
    void playheadWillChange(double value);
    void checkCurrentSource();
    // The player shows no picture of its own (none, failed, still loading):
    // the still frame has to be the playhead's.
    bool stillNeeded() const;
    // The still frame in vm_ is the playhead's frame (or the cover while
    // switching).
    bool stillIsCurrent() const;
    void decodeStill(uint64_t run, const QString& path, double t);
    void stillArrived(uint64_t run, const QString& key, const std::optional<QImage>& image);
    void setSwitching(bool switching);

    AppState& state_;
    PreviewVM vm_;
    HUDOverlay* hud_;
    PlayerLayerView* playerView_;
    // The identity of the loader's run: the current source's id, or "-".
    QString loaderIdentity_;
    // Raised by every run: an older run's result is dropped.
    uint64_t loaderRun_ = 0;
    // The last decode failed: the next playhead move tries again.
    bool stillFailed_ = false;
    // The still frame's opacity: 0.35 while switching, 1 otherwise, eased.
    double imageOpacity_ = 1.0;
    QVariantAnimation* opacity_ = nullptr;
};
