/*
 * Gathers pointers to the four process-wide stores; the struct owns none of them.
 */
#include "ui/settings/SettingsStores.h"

#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"
#include "ui/settings/SettingsNav.h"

SettingsStores SettingsStores::shared()
{
    return {&PrefsStore::shared(), &Loc::shared(), &ThemeStore::shared(), &SettingsNav::shared()};
}
