#pragma once

#include "player/Player.h"
#include "system/Scheduler.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTransform>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;
struct AVFormatContext;

// The player of one movie on libmpv. mpv decodes, keeps audio and video in
// step, changes rate and plays backwards; this class turns its commands and
// events into the Player contract and renders its pictures into a QImage in
// software, which the preview paints.
//
// mpv runs its own threads. Its wakeup and render-update callbacks only post
// to this object, so every event, every render and every callback of ours
// happens on the main thread.
//
// Safety: mpv reads no configuration, runs no scripts, follows no playlist or
// external reference and opens nothing by name. The movie is opened by our
// media layer (regular file, allowed container) and handed over as an open
// descriptor.
class MpvPlayer final : public QObject, public Player {
    Q_OBJECT
public:
    struct Source {
        std::string path;
        // The clip's frame rate (num/den frames per second); an invalid
        // rate counts as 30 frames per second.
        int64_t frameRateNum = 0;
        int64_t frameRateDen = 0;
        // Keyframe times in seconds, ascending; a tolerant seek lands on one
        // when its window holds one.
        std::vector<double> keyframes;
        // Where the picture shown at a time starts, for exact seeks; none:
        // frames of the rate from time 0. A clip's pictures may start after
        // its clock (a transport stream's sound comes first) or at irregular
        // times (a variable frame rate).
        std::function<double(double seconds)> pictureStart;
    };
    struct Options {
        // mpv's audio output; "null" plays without a sound device (tests).
        // Empty: mpv's default, which falls back to silence without a device.
        QString audioOutput;
        double volume = 1;
    };

    // Starts loading at once; a movie that fails our checks, or that mpv
    // cannot load, is reported through the failure handler on a later turn.
    MpvPlayer(Source source, Options options, Scheduler& scheduler = Scheduler::main());
    ~MpvPlayer() override;

    // ---- Player ----
    void play() override;
    void pause() override;
    double rate() const override;
    void setRate(double rate) override;
    void setVolume(double volume) override;
    void seek(double seconds, double toleranceBefore, double toleranceAfter,
              std::function<void(bool finished)> completion = {}) override;
    std::optional<double> currentTime() const override;
    ObserverToken addPeriodicTimeObserver(double intervalSeconds, const QObject* context,
                                          std::function<void(double seconds)> tick) override;
    void removeTimeObserver(ObserverToken token) override;
    void unload() override;
    void setFailureHandler(FailureHandler handler) override;
    bool showsPausedFrames() const override { return !clockRestarts_; }

    // ---- Pictures ----
    // The box (device pixels) the picture is rendered into, keeping its
    // aspect ratio; empty: the movie's own display size.
    void setRenderBox(QSize box);
    // The newest rendered picture, upright (null before the load's first one).
    const QImage& frame() const { return holdPictures_ ? heldPlaceholder_ : frame_; }
    // The movie's display size (square pixels, upright); empty until it is known.
    QSize videoSize() const { return videoSize_; }
    // How many pictures have been rendered, and the time spent rendering them.
    int64_t renderedFrames() const { return renderedFrames_; }
    double renderSeconds() const { return renderSeconds_; }
    // mpv's count of pictures dropped to keep up during playback.
    int64_t droppedFrames() const;
    bool isLoaded() const { return loaded_; }
    // A movie is loading or loaded, and has not failed or been unloaded.
    bool hasMovie() const { return handle_ != nullptr && !unloaded_ && !failed_; }

    // The start of the picture whose interval holds t, on the clip's grid.
    double frameStart(double t) const;
    double frameDuration() const;

signals:
    // A new picture is in frame().
    void frameRendered();

private:
    struct PendingSeek {
        double seconds;
        double toleranceBefore;
        double toleranceAfter;
        std::function<void(bool)> completion;
    };

    void drainEvents();
    void handleEvent(const mpv_event& event);
    void renderUpdate();
    void renderFrame();
    void releasePictures();
    void startLoad();
    void sendSeek(const PendingSeek& request);
    // Where a keyframe seek to this keyframe (one of source_.keyframes) goes.
    double keyframeSeekTime(double keyframe) const;
    // mpv's position and seek flags for a request; atLoad: the position for
    // the load's start option, which takes no flags.
    std::pair<std::string, const char*> seekPosition(const PendingSeek& request, bool atLoad = false) const;
    // Where mpv's demuxer starts for an exact seek to position in a transport
    // stream: at the keyframe before it (set ahead of each seek).
    void aimOnKeyframe(const std::string& position);
    // mpv's play direction back to forward, for a seek while not playing
    // backward.
    void turnForward();
    void finishSeeks(bool finished);
    // Every seek ends exactly once: these end one, or all that are waiting
    // (the one held for the load and those sent to mpv), as interrupted, on
    // the next turn.
    void endSeek(std::function<void(bool)> completion, bool finished);
    void cancelSeeks();
    void fail(Failure failure, const QString& detail);
    void applyRate();
    void updateVideoSize();
    // mpv's time of the picture shown; none before the movie is loaded.
    std::optional<double> shownPictureTime() const;
    // The time on mpv's clock, running on between pictures while playing.
    std::optional<double> playerTime() const;
    // A movie whose clock restarts: mpv's clock starts again with every
    // part, while the model's time is carried on across the restarts.
    void readCarriedClock(AVFormatContext* context, int descriptor);
    struct CarriedKey;
    const CarriedKey& carriedKeyAt(double seconds) const;
    size_t partAt(double playerSeconds) const;
    void followClockRestarts(double playerSeconds);
    void watchReverseStart();
    QSize renderSize() const;
    bool command(std::initializer_list<const char*> args);

    static void wakeup(void* context);
    static void renderUpdateCallback(void* context);

    Source source_;
    Options options_;
    Scheduler& scheduler_;
    mpv_handle* handle_ = nullptr;
    mpv_render_context* render_ = nullptr;
    std::atomic<bool> wakeupPosted_{false};
    std::atomic<bool> renderPosted_{false};

    bool loaded_ = false;
    bool unloaded_ = false;
    bool failed_ = false;
    bool eofReached_ = false;
    bool videoDecoded_ = false;
    bool decodeCheckScheduled_ = false;
    bool playing_ = false;
    // The movie's clock restarts mid-file (as far as a scan in this process
    // found): mpv's times repeat there, and seeking by time is ambiguous.
    bool clockRestarts_ = false;
    // An MPEG transport or program stream, which has no index.
    bool systemStream_ = false;
    // Such a movie's video keyframes: carried-on time, what its part adds to
    // mpv's time, byte position, part (in file order).
    struct CarriedKey {
        double seconds;
        double shiftSeconds;
        int64_t pos;
        size_t part;
    };
    std::vector<CarriedKey> carriedKeys_;
    std::vector<double> partShifts_;
    int64_t fileBytes_ = 0;
    // The part mpv is showing, the one a seek sent goes to, and mpv's
    // previous time while playing (a step back is a restart).
    size_t part_ = 0;
    size_t seekPart_ = 0;
    bool carriedSeeking_ = false;
    std::optional<double> previousPlayerTime_;
    double rate_ = 1;
    // mpv's play direction is backward (as last set).
    bool backward_ = false;
    // The newest time mpv reported while playing, and when it changed.
    mutable double shownTime_ = -1;
    // mpv's time of the shown picture as its events last told it.
    std::optional<double> observedTime_;
    mutable double shownTimeAt_ = 0;
    std::optional<PendingSeek> seekBeforeLoad_;
    // The seek the load was started at (its start position): it ends with
    // the load's first picture.
    std::optional<PendingSeek> seekAtLoad_;
    // The movie's descriptor until the load starts (on the turn after
    // construction).
    int loadDescriptor_ = -1;
    // Until the load has shown its first picture (and the picture of a seek
    // asked for before the load), what mpv renders is not offered: its
    // first renders can be blank, and a view would flash black over the
    // still frame beneath it.
    bool holdPictures_ = true;
    QImage heldPlaceholder_;
    // Completions of seeks sent to mpv, oldest first; mpv reports one
    // playback restart for a run of seeks, which ends them all.
    std::vector<std::function<void(bool)>> seekCompletions_;
    std::map<ObserverToken, Scheduler::TaskId> observers_;
    ObserverToken nextToken_ = 1;
    Scheduler::TaskId reverseWatch_ = 0;
    FailureHandler failureHandler_;

    QSize renderBox_;
    QSize videoSize_;
    // What turns mpv's pictures, which come as stored, upright.
    QTransform upright_;
    // mpv's picture as stored, when it has to be turned.
    QImage stored_;
    // mpv's display size as its property notifications tell it.
    int64_t displayWidth_ = 0;
    int64_t displayHeight_ = 0;
    bool hasVideoTrack_ = false;
    QImage frame_;
    int64_t renderedFrames_ = 0;
    double renderSeconds_ = 0;
};

// A player for the movie at path with the frame grid and keyframes given,
// as the application makes them (mpv's audio output unless the environment
// variable VELMORA_AUDIO_OUTPUT names another, such as "null").
std::shared_ptr<MpvPlayer> makeMpvPlayer(MpvPlayer::Source source, double volume);
