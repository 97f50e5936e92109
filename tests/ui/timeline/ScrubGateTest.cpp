#include "ui/timeline/ScrubGate.h"

#include <gtest/gtest.h>

namespace {

TEST(ScrubGate, AdmitsOneStepPerInterval)
{
    ManualClock clock(100);
    ScrubGate gate(clock);
    const struct {
        double at;
        double interval;
        bool admitted;
    } steps[] = {
        {100, 1.0 / 30, true},  // the first step passes at once
        {100.01, 1.0 / 30, false},
        {100.0333, 1.0 / 30, false},
        {100.034, 1.0 / 30, true},
        {100.06, 1.0 / 24, false},
        {100.0757, 1.0 / 24, true},
        {100.0757, 0, true},
    };
    for (const auto& step : steps) {
        clock.set(step.at);
        const ScrubGate::Answer answer = gate.admit(step.interval);
        EXPECT_EQ(answer.admitted, step.admitted) << step.at;
        EXPECT_DOUBLE_EQ(answer.now, step.at);
    }
}

// Sixty pointer steps in one second reach the model about thirty times, and
// the last one always lands: after the interval, or at once on release.
TEST(ScrubPacer, SixtyStepsASecondScrubAboutThirtyTimesAndTheLastOneLands)
{
    ManualScheduler scheduler(5);
    std::vector<double> scrubs;
    ScrubPacer pacer(scheduler, [&scrubs](double t) { scrubs.push_back(t); });
    for (int i = 0; i < 60; ++i) {
        pacer.request(i * 0.1);
        scheduler.advance(1.0 / 60);
    }
    EXPECT_GE(scrubs.size(), 28u);
    EXPECT_LE(scrubs.size(), 32u);
    EXPECT_DOUBLE_EQ(scrubs.back(), 5.9);

    // Released right after a refused step: the step lands at the release.
    scheduler.advance(1);
    scrubs.clear();
    pacer.request(1);
    pacer.request(2);
    EXPECT_EQ(scrubs, std::vector<double>{1});
    pacer.flush();
    EXPECT_EQ(scrubs, (std::vector<double>{1, 2}));
    scheduler.advance(1);
    EXPECT_EQ(scrubs.size(), 2u) << "the held step is not scrubbed twice";

    // Held and not released: it lands once the interval has passed.
    scheduler.advance(1);
    scrubs.clear();
    pacer.request(3);
    scheduler.advance(0.01);
    pacer.request(4);
    pacer.request(5);
    EXPECT_EQ(scrubs, std::vector<double>{3});
    scheduler.advance(0.03);
    EXPECT_EQ(scrubs, (std::vector<double>{3, 5}));
}

TEST(ScrubPacer, ATrailingStepDoesNotOutliveThePacer)
{
    ManualScheduler scheduler;
    int scrubs = 0;
    {
        ScrubPacer pacer(scheduler, [&scrubs](double) { ++scrubs; });
        pacer.request(1);
        pacer.request(2);
    }
    scheduler.advance(1);
    EXPECT_EQ(scrubs, 1);
}

} // namespace
