#include "model/AppState.h"

#include "store/PrefsStore.h"

#include <utility>

void AppState::scheduleWidthSave(bool isSidebar, double width)
{
    // Both panels share the one pending save, but each keeps its own width:
    // a sidebar drag followed at once by an inspector drag must not lose the
    // sidebar's width.
    (isSidebar ? pendingWidths_.sidebar : pendingWidths_.inspector) = width;
    widthSaveWork.schedule(this, [this] { saveWidths(); });
}

void AppState::flushWidthSave()
{
    if (!widthSaveWork.isPending())
        return;
    widthSaveWork.cancel();
    saveWidths();
}

void AppState::saveWidths()
{
    const PendingWidths pending = std::exchange(pendingWidths_, PendingWidths{});
    if (!pending.sidebar && !pending.inspector)
        return;
    Prefs prefs = PrefsStore::shared().prefs();
    if (pending.sidebar)
        prefs.sidebarWidth = *pending.sidebar;
    if (pending.inspector)
        prefs.inspectorWidth = *pending.inspector;
    // The store writes only when the record changed.
    PrefsStore::shared().setPrefs(prefs);
}
