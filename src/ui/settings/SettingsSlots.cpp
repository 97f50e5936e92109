/*
 * Holds the process-wide slots, created empty on the first call.
 */
#include "ui/settings/SettingsSlots.h"

SettingsSlots& SettingsSlots::shared()
{
    static SettingsSlots instance;
    return instance;
}
