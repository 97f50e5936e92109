/*
 * Checks when FeedbackSync takes messages out of a FeedbackQueue and hands them to a service, and
 * how long it waits after failures. Most tests run on one SyncRig, where a hand-moved scheduler
 * replaces real time and a fake service either holds a message until answer() or replies at once
 * from its script. A scripted reply arrives inside enqueue() or advance(), so the results can be
 * checked on the next line without an event loop. The last test swaps the fake for a real hub and
 * a local HTTP server, and has to wait.
 */
#include "FeedbackTestSupport.h"

#include "support/StaticHttpServer.h"

#include "services/FeedbackSync.h"
#include "services/ServiceHub.h"
#include "store/Prefs.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using feedbacktest::FakeFeedbackService;
using feedbacktest::payload;

namespace {

// Members are destroyed in reverse order, so sync, declared last, goes before the queue and
// scheduler it points to. The lambda captures this, so a rig must stay where it was built.
struct SyncRig {
    SyncRig()
    {
        sync = std::make_unique<FeedbackSync>(FeedbackSync::Setup{
            &queue, &scheduler, [this]() -> std::shared_ptr<FeedbackService> {
                // Read each time sync asks for a service, so a test can still change networkOn
                // after the rig is built.
                return networkOn ? service : nullptr;
            }});
    }

    FeedbackQueue queue{feedbacktest::freshQueue("sync")};
    ManualScheduler scheduler;
    std::shared_ptr<FakeFeedbackService> service = std::make_shared<FakeFeedbackService>();
    bool networkOn = true;
    std::unique_ptr<FeedbackSync> sync;
};

ServiceFailure down()
{
    return ServiceError::network(QStringLiteral("down"));
}

} // namespace

TEST(FeedbackSync, SendsAtLaunchAndAfterEachMessageWhileTheNetworkIsOn)
{
    SyncRig rig;
    rig.queue.enqueue(payload("before launch"));
    rig.sync->start();
    // Must be an ASSERT: answer() takes the front of pending, which is undefined on an empty
    // deque.
    ASSERT_EQ(rig.service->pending.size(), 1u);
    rig.service->answer();
    EXPECT_EQ(rig.queue.pendingCount(), 0);

    rig.queue.enqueue(payload("later"));
    ASSERT_EQ(rig.service->pending.size(), 1u);
    // Queued while a flush runs: sent by the next one, once.
    rig.queue.enqueue(payload("during"));
    rig.service->answer();
    // The first answer ended one flush and started the next: "later" left pending and "during"
    // took its place, so the size is 1 again.
    ASSERT_EQ(rig.service->pending.size(), 1u);
    rig.service->answer();
    EXPECT_EQ(rig.queue.pendingCount(), 0);
    ASSERT_EQ(rig.service->received.size(), 3u);
    EXPECT_EQ(rig.service->received[2].title, "during");
}

TEST(FeedbackSync, WithTheNetworkOffNothingIsSent)
{
    SyncRig rig;
    rig.networkOn = false;
    rig.sync->start();
    rig.queue.enqueue(payload("stays"));
    EXPECT_TRUE(rig.service->received.empty());
    EXPECT_EQ(rig.queue.pendingCount(), 1);
}

TEST(FeedbackSync, BacksOffAfterFailuresAndStartsOverAfterASuccess)
{
    SyncRig rig;
    rig.sync->start();
    rig.service->script = {down()};
    rig.queue.enqueue(payload("a"));
    EXPECT_EQ(rig.sync->failedFlushesInARow(), 1);
    ASSERT_TRUE(rig.sync->isBackingOff());

    // A message queued during the wait does not cut it short.
    rig.queue.enqueue(payload("b"));
    EXPECT_EQ(rig.service->received.size(), 1u);

    // 1 minute, then 2: both messages are tried at each retry.
    rig.service->script = {down(), down()};
    rig.scheduler.advance(59);
    EXPECT_EQ(rig.service->received.size(), 1u);
    rig.scheduler.advance(1);
    EXPECT_EQ(rig.service->received.size(), 3u);
    EXPECT_EQ(rig.sync->failedFlushesInARow(), 2);
    rig.service->script = {std::nullopt, std::nullopt};
    rig.scheduler.advance(119);
    EXPECT_EQ(rig.service->received.size(), 3u);
    rig.scheduler.advance(1);
    EXPECT_EQ(rig.queue.pendingCount(), 0);
    EXPECT_EQ(rig.sync->failedFlushesInARow(), 0);
    EXPECT_FALSE(rig.sync->isBackingOff());
}

TEST(FeedbackSync, TheWaitDoublesUpToSixHours)
{
    SyncRig rig;
    rig.sync->start();
    // More failures than the 13 sends below use up; with an empty script a send would be held and
    // its flush would never fail.
    rig.service->script.assign(20, down());
    rig.queue.enqueue(payload("a"));
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(rig.sync->failedFlushesInARow(), n);
        // n = 1 gives 60 s and n = 9 gives 15360 s; n = 10 would give 30720 s and is capped at
        // 21600 s.
        const double wait = std::min(60.0 * (1 << (n - 1)), 6 * 3600.0);
        rig.scheduler.advance(wait - 1);
        EXPECT_EQ(rig.service->received.size(), std::size_t(n));
        rig.scheduler.advance(1);
        EXPECT_EQ(rig.service->received.size(), std::size_t(n + 1));
    }
}

TEST(FeedbackSync, EndToEndThroughTheHubToALocalServer)
{
    StaticHttpServer server;
    server.answerOthers(201, R"({"ok": true})");
    QProcessEnvironment environment;
    environment.insert(ServiceHub::baseVariable, server.url("/api").toString());
    const ServiceHub hub(ServiceHub::Setup{[] { return Prefs(); }, environment, nullptr});
    FeedbackQueue queue(feedbacktest::freshQueue("sync-hub"));
    ManualScheduler scheduler;
    FeedbackSync sync(FeedbackSync::Setup{&queue, &scheduler, [&hub]() -> std::shared_ptr<FeedbackService> {
        return hub.choice().usesNetwork() ? hub.feedbackService() : nullptr;
    }});
    sync.start();
    queue.enqueue(payload("over the wire"));
    // The reply comes over a real socket, so the event loop must run before the queue can empty.
    ASSERT_TRUE(feedbacktest::waitUntil([&] { return queue.pendingCount() == 0; }));
    ASSERT_EQ(server.requestRecords().size(), 1u);
    EXPECT_EQ(server.requestRecords()[0].path, "/api/feedback");
    EXPECT_EQ(FeedbackPayload::fromJson(QJsonDocument::fromJson(server.requestRecords()[0].body).object()),
              payload("over the wire"));
}
