#include "diagnostics/HangDetector.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A script of beats and checks on one time scale, and the checks' answers.
struct Step {
    char kind; // 'b' beat, 'c' check
    double at;
    bool reports = false;
};

struct Case {
    std::string name;
    std::vector<Step> steps;
};

// Beats come every 0.5 s: a stall counts from the first beat that did not
// come, and is reported once it has lasted 2 s.
TEST(HangDetector, ReportsEachStallOfTheThresholdOrMoreOnce)
{
    const std::vector<Case> cases = {
        // The main thread blocks right after a beat; the watcher looks every
        // 0.5 s, from whatever phase.
        {"1.9 s block: none",
         {{'b', 10.0}, {'c', 10.5}, {'c', 11.0}, {'c', 11.5}, {'c', 11.9}, {'b', 11.9}, {'c', 12.0}, {'c', 12.5}}},
        // The last beat is more than 2 s old, but the block began only just
        // before the next beat was due.
        {"1.9 s block just before a beat: none",
         {{'b', 10.0}, {'c', 11.0}, {'c', 12.0}, {'c', 12.05}, {'c', 12.375}, {'b', 12.375}, {'c', 12.5}}},
        {"2 s from the beat missed: one line",
         {{'b', 10.0}, {'c', 12.25}, {'c', 12.4375}, {'c', 12.5, true}, {'b', 12.625}}},
        {"5 s block: one line, while still blocked",
         {{'b', 10.0},
          {'c', 11.7},
          {'c', 12.2},
          {'c', 12.7, true},
          {'c', 13.2},
          {'c', 14.7},
          {'c', 14.99},
          {'b', 15.0},
          {'c', 15.2}}},
        {"a late watcher still reports", {{'b', 10.0}, {'c', 14.0, true}, {'b', 15.0}}},
        {"two stalls far apart: two lines",
         {{'b', 10.0}, {'c', 12.5, true}, {'b', 13.0}, {'c', 13.5}, {'c', 15.5, true}, {'b', 16.0}}},
        {"stalls back to back: one line each",
         {{'b', 10.0}, {'c', 12.5, true}, {'b', 12.75}, {'c', 15.0}, {'c', 15.25, true}, {'c', 15.5}, {'b', 16.0}}},
        {"no beat yet: nothing to judge", {{'c', 5.0}, {'c', 50.0}}},
    };
    for (const Case& c : cases) {
        HangDetector detector;
        for (const Step& step : c.steps) {
            if (step.kind == 'b')
                detector.beat(step.at);
            else
                EXPECT_EQ(detector.check(step.at), step.reports) << c.name << " at " << step.at;
        }
    }
}

} // namespace
