#include "app/DevHooks.h"

#include "app/AppDelegate.h"
#include "app/HookTable.h"

namespace devhooks {

void dispatch(AppDelegate& delegate)
{
    Scheduler& scheduler = delegate.scheduler();
    // Every delay counts from here: the walk only asks for calls, so they are
    // all asked for at once. Calls that fall due together run in the order
    // they were asked for, which is table order.
    for (const TriggeredHook& hook : triggeredHooks(delegate.environment())) {
        const HookEntry& entry = *hook.entry;
        if (entry.action == nullptr)
            continue;
        // The delegate is each call's context: nothing runs once it is gone.
        auto run = [&delegate, hook] { hook.entry->action(delegate, hook); };
        switch (entry.timing) {
        case Timing::delayed:
            for (int i = 0; i < entry.repeats; ++i)
                scheduler.after(hook.delaySeconds + i * entry.spacingSeconds, &delegate, run);
            break;
        case Timing::task:
            scheduler.after(0, &delegate, run);
            break;
        case Timing::inlineRun:
        case Timing::monitor:
            run();
            break;
        case Timing::repeating:
            scheduler.every(entry.seconds, &delegate, run);
            break;
        }
    }
}

} // namespace devhooks
