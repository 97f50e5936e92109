/*
 * Stores the shown page and a pending request; a slot that calls a getter during either signal
 * still reads the old value.
 */
#include "ui/settings/SettingsNav.h"

SettingsNav& SettingsNav::shared()
{
    static SettingsNav* nav = new SettingsNav; // lives for the process
    return *nav;
}

void SettingsNav::setPage(SettingsPage value)
{
    emit pageWillChange(value);
    page_ = value;
}

void SettingsNav::setPending(const std::optional<SettingsPage>& value)
{
    const std::optional<SettingsPage> next = value; // may alias pending_
    emit pendingWillChange(next);
    pending_ = next;
}
