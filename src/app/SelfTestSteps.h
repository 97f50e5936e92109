#pragma once

#include "app/SelfTests.h"
#include "model/AppState.h"
#include "system/Scheduler.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <utility>

// How a test reaches the model and schedules its later steps.
namespace selftests::steps {

inline AppState* modelOf(const Harness& harness)
{
    return harness.model ? harness.model() : nullptr;
}

// Runs `step` `delaySeconds` from now with the model, if it is still there.
// The model lives as long as the application, so it is gone only while the
// application ends; a step that would have ended the test then still asks
// for the end, and prints nothing.
inline void later(const Harness& harness, double delaySeconds, std::function<void(AppState&)> step,
                  bool terminates)
{
    QPointer<AppState> state = modelOf(harness);
    harness.scheduler->after(delaySeconds, harness.context, [harness, state, step = std::move(step), terminates] {
        if (state)
            step(*state);
        else if (terminates && harness.terminate)
            harness.terminate();
    });
}

// How often a wait for a state looks at the model.
constexpr double kStatePollSeconds = 0.02;

// Runs `step` with the model as soon as `ready` holds for it, or
// `capSeconds` from now at the latest: a step that reads what a state brings
// waits for that state, not for a time a busy machine may overrun. With the
// state already there the step runs at once.
inline void whenReady(const Harness& harness, std::function<bool(const AppState&)> ready, double capSeconds,
                      std::function<void(AppState&)> step, bool terminates)
{
    AppState* model = modelOf(harness);
    if (model == nullptr)
        return;
    if (ready(*model)) {
        step(*model);
        return;
    }
    struct Wait {
        Scheduler::TaskId cap = 0;
        Scheduler::TaskId poll = 0;
    };
    const auto wait = std::make_shared<Wait>();
    Scheduler* scheduler = harness.scheduler;
    QPointer<AppState> state = model;
    const auto finish = [harness, state, step = std::move(step), terminates, wait, scheduler] {
        scheduler->cancel(wait->cap);
        scheduler->cancel(wait->poll);
        if (state)
            step(*state);
        else if (terminates && harness.terminate)
            harness.terminate();
    };
    wait->cap = scheduler->after(capSeconds, harness.context, finish);
    wait->poll = scheduler->every(kStatePollSeconds, harness.context, [state, ready = std::move(ready), finish] {
        if (!state || ready(*state))
            finish();
    });
}

} // namespace selftests::steps
