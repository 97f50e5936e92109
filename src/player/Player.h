#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// The player of the current source, as the model sees it. The model creates
// one per current source, drives it, and releases it when the source changes.
// Times are seconds of source time; every call happens on the main thread and
// every callback arrives there.
class Player {
public:
    using ObserverToken = uint64_t;

    virtual ~Player() = default;

    // Plays at rate 1.
    virtual void play() = 0;
    virtual void pause() = 0;
    // 0 while paused; negative plays backwards.
    virtual double rate() const = 0;
    virtual void setRate(double rate) = 0;
    virtual void setVolume(double volume) = 0;

    // Seeks within [seconds - toleranceBefore, seconds + toleranceAfter]; zero
    // tolerances ask for the exact frame. The completion, when given, runs on
    // the main thread exactly once, on a later turn, when the seek has ended:
    // finished, or interrupted by a newer seek, a failure, unload() or the
    // player's destruction (false). Callers count on it to stop waiting.
    virtual void seek(double seconds, double toleranceBefore, double toleranceAfter,
                      std::function<void(bool finished)> completion = {}) = 0;
    // None while the player has no valid time (nothing loaded yet).
    virtual std::optional<double> currentTime() const = 0;

    // Calls tick with the current time every intervalSeconds on the main
    // thread until the token is removed or the context object is destroyed.
    virtual ObserverToken addPeriodicTimeObserver(double intervalSeconds, const QObject* context,
                                                  std::function<void(double seconds)> tick) = 0;
    virtual void removeTimeObserver(ObserverToken token) = 0;

    // Whether the picture shown while paused is the frame at currentTime()
    // on the clip's own time line. In a movie whose clock restarts mid-file
    // the player's seeks land on keyframes only (its times repeat there, so
    // it places the movie by byte); a view shows a still frame decoded on
    // the carried-on clock instead.
    virtual bool showsPausedFrames() const { return true; }

    // Drops the loaded movie; the player shows and plays nothing afterwards.
    // Seeks not yet ended end as interrupted, and so do later ones.
    virtual void unload() = 0;

    // What went wrong when the player stops being able to show the movie:
    // it could not be opened, its pictures cannot be decoded, or it cannot be
    // played backwards.
    enum class Failure { open, decode, reverse };
    using FailureHandler = std::function<void(Failure failure, const QString& detail)>;
    // The handler runs on the main thread, at most once per failure. A player
    // that cannot fail keeps the default, which ignores the handler.
    virtual void setFailureHandler(FailureHandler handler) {}
};
