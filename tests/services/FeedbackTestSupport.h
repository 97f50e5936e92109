#pragma once

#include "services/FeedbackQueue.h"
#include "services/Services.h"
#include "support/Fixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <deque>
#include <functional>

namespace feedbacktest {

inline FeedbackPayload payload(const QString& title)
{
    return FeedbackPayload{QStringLiteral("bug"), title, QStringLiteral("body of ") + title,
                           QStringLiteral("me@example.org"), QStringLiteral("0.1.0"), QStringLiteral("Linux")};
}

// A queue over its own file in a fresh private folder.
inline FeedbackQueue::Setup freshQueue(const std::string& stem)
{
    return FeedbackQueue::Setup{
        [file = testsupport::freshFolder(stem) / "Velmora" / "feedback-queue.json"] { return file; }};
}

// A feedback service that holds every message until the test answers it,
// or answers at once from a script of outcomes (nothing = delivered).
struct FakeFeedbackService : FeedbackService {
    std::vector<FeedbackPayload> received;
    std::deque<Done> pending;
    // Answered at once, in order, while not empty; then held.
    std::deque<std::optional<ServiceFailure>> script;

    void submit(const FeedbackPayload& payload, Done done) override
    {
        received.push_back(payload);
        if (!script.empty()) {
            std::optional<ServiceFailure> outcome = script.front();
            script.pop_front();
            done(outcome);
            return;
        }
        pending.push_back(std::move(done));
    }
    void answer(std::optional<ServiceFailure> outcome = std::nullopt)
    {
        Done done = std::move(pending.front());
        pending.pop_front();
        done(outcome);
    }
};

// Runs the event loop until `ready` or about five seconds have gone by.
inline bool waitUntil(const std::function<bool()>& ready)
{
    QDeadlineTimer deadline(5000);
    while (!ready() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return ready();
}

} // namespace feedbacktest
