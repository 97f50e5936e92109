#pragma once

#include "app/SelfTests.h"
#include "model/AppState.h"

#include <QPointer>
#include <functional>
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

} // namespace selftests::steps
