/*
 * Turns enqueue signals and retry timers into flushes of the queue, with one flush running at a
 * time. Triggers enter through requestFlush(), and flushEnded() decides what follows: a back-off
 * after failures, another flush if one was asked for meanwhile, or nothing.
 */
#include "services/FeedbackSync.h"

#include "services/FeedbackQueue.h"
#include "services/ServiceHub.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

FeedbackSync::FeedbackSync(Setup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {}

FeedbackSync& FeedbackSync::shared()
{
    static FeedbackSync* sync = new FeedbackSync(Setup{
        &FeedbackQueue::shared(), &Scheduler::main(), []() -> std::shared_ptr<FeedbackService> {
            const ServiceHub& hub = ServiceHub::shared();
            // The local variant would only queue the messages again.
            return hub.choice().usesNetwork() ? hub.feedbackService() : nullptr;
        }});
    return *sync;
}

void FeedbackSync::start()
{
    if (started_)
        return;
    started_ = true;
    connect(setup_.queue, &FeedbackQueue::enqueued, this, &FeedbackSync::requestFlush);
    requestFlush();
}

void FeedbackSync::requestFlush()
{
    if (isBackingOff())
        return; // the waiting retry takes everything queued by then
    if (flushing_) {
        askedAgain_ = true;
        return;
    }
    if (setup_.queue->pendingCount() == 0)
        return;
    std::shared_ptr<FeedbackService> service = setup_.networkService ? setup_.networkService() : nullptr;
    if (!service)
        return;
    // Set before flush(): if the callback ran inside that call, setting it afterwards would undo
    // the reset in flushEnded() and block later flushes.
    flushing_ = true;
    QPointer<FeedbackSync> self(this);
    setup_.queue->flush(std::move(service), [self](FeedbackQueue::FlushResult result) {
        if (self)
            self->flushEnded(result.failed);
    });
}

void FeedbackSync::flushEnded(int failed)
{
    flushing_ = false;
    if (failed > 0) {
        ++failedInARow_;
        // The third failure in a row waits 60 * 2^2 = 240 s; the tenth would wait 30720 s and is
        // held at 21600 s.
        const double delay
            = std::min(maxBackOffSeconds, firstBackOffSeconds * std::exp2(std::min(failedInARow_ - 1, 30)));
        askedAgain_ = false;
        backOff_ = setup_.scheduler->after(delay, this, [this] {
            // Cleared first, so that isBackingOff() is false and requestFlush() goes on.
            backOff_ = 0;
            requestFlush();
        });
        return;
    }
    failedInARow_ = 0;
    if (askedAgain_) {
        askedAgain_ = false;
        requestFlush();
    }
}
