#pragma once

#include "system/Scheduler.h"

#include <QObject>
#include <functional>
#include <memory>

class FeedbackQueue;
class FeedbackService;

// Sends the queued feedback while the network services are on: once at
// launch and after every message queued. After a flush with failures the
// next try waits 2^(n-1) minutes for the n-th failed flush in a row (at most
// six hours); messages queued meanwhile wait with it. With the network
// services off nothing is sent and the messages stay on this computer.
class FeedbackSync : public QObject {
    Q_OBJECT

public:
    static constexpr double firstBackOffSeconds = 60;
    static constexpr double maxBackOffSeconds = 6 * 3600;

    struct Setup {
        FeedbackQueue* queue = nullptr;
        Scheduler* scheduler = nullptr;
        // The network feedback service, asked at each flush; none while the
        // network services are off.
        std::function<std::shared_ptr<FeedbackService>()> networkService;
    };

    explicit FeedbackSync(Setup setup, QObject* parent = nullptr);

    // Over the shared queue, the main scheduler and the service hub.
    static FeedbackSync& shared();

    // Flushes now and after every enqueue from here on. Once is enough.
    void start();

    int failedFlushesInARow() const { return failedInARow_; }
    bool isBackingOff() const { return backOff_ != 0 && setup_.scheduler->isPending(backOff_); }

private:
    void requestFlush();
    void flushEnded(int failed);

    Setup setup_;
    bool started_ = false;
    bool flushing_ = false;
    bool askedAgain_ = false;
    int failedInARow_ = 0;
    Scheduler::TaskId backOff_ = 0;
};
