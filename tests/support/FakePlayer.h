#pragma once

#include "player/Player.h"

#include <QPointer>
#include <map>
#include <vector>

namespace testsupport {

// A player that records what it is asked and reports the time a test sets.
// Time observers fire only when the test calls tick(). Like the real player,
// every seek ends exactly once: the test completes it (pendingCompletions), or
// unload(), a failure or the player's end interrupts it.
class FakePlayer : public Player {
public:
    ~FakePlayer() override { cancelSeeks(); }

    struct SeekCall {
        double seconds;
        double toleranceBefore;
        double toleranceAfter;
    };

    void play() override { rate_ = 1; ++playCalls; }
    void pause() override { rate_ = 0; ++pauseCalls; }
    double rate() const override { return rate_; }
    void setRate(double rate) override { rate_ = rate; }
    void setVolume(double volume) override { this->volume = volume; }
    void seek(double seconds, double before, double after, std::function<void(bool)> completion) override
    {
        seeks.push_back({seconds, before, after});
        if (unloaded || failed) {
            if (completion)
                completion(false);
            return;
        }
        pendingCompletions.push_back(std::move(completion));
        time = seconds;
    }
    std::optional<double> currentTime() const override { return time; }
    ObserverToken addPeriodicTimeObserver(double intervalSeconds, const QObject* context,
                                          std::function<void(double)> tick) override
    {
        const ObserverToken token = nextToken_++;
        observers_[token] = Observer{context != nullptr, QPointer<const QObject>(context), std::move(tick)};
        observerInterval = intervalSeconds;
        return token;
    }
    void removeTimeObserver(ObserverToken token) override
    {
        observers_.erase(token);
        ++removedObservers;
    }
    void unload() override
    {
        unloaded = true;
        cancelSeeks();
    }
    void setFailureHandler(FailureHandler handler) override { failureHandler = std::move(handler); }

    // Reports a failure the way a real player does.
    void fail(Failure failure)
    {
        if (failure != Failure::reverse) {
            failed = true;
            cancelSeeks();
        }
        if (failureHandler)
            failureHandler(failure, QStringLiteral("test failure"));
    }

    // Reports `seconds` to every live time observer.
    void tick(double seconds)
    {
        time = seconds;
        auto copy = observers_;
        for (auto& [token, observer] : copy)
            if (!observer.hasContext || observer.context)
                observer.tick(seconds);
    }
    size_t observerCount() const { return observers_.size(); }

    std::optional<double> time;
    double volume = 1;
    int playCalls = 0;
    int pauseCalls = 0;
    int removedObservers = 0;
    bool unloaded = false;
    bool failed = false;
    double observerInterval = 0;
    std::vector<SeekCall> seeks;
    std::vector<std::function<void(bool)>> pendingCompletions;
    FailureHandler failureHandler;

private:
    void cancelSeeks()
    {
        auto waiting = std::move(pendingCompletions);
        pendingCompletions.clear();
        for (auto& completion : waiting)
            if (completion)
                completion(false);
    }
    struct Observer {
        bool hasContext;
        QPointer<const QObject> context;
        std::function<void(double)> tick;
    };
    double rate_ = 0;
    ObserverToken nextToken_ = 1;
    std::map<ObserverToken, Observer> observers_;
};

} // namespace testsupport
