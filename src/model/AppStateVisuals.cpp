#include "model/AppState.h"

#include <algorithm>

void AppState::scheduleVisuals(const QUuid& id)
{
    // Fast clicking through the list starts one load, for the source the
    // user stops on.
    visualsWork.schedule(this, [this, id] {
        const auto found = std::find_if(sources_.begin(), sources_.end(),
                                        [&id](const SourceItem& item) { return item.id() == id; });
        if (found == sources_.end())
            return;
        const std::optional<SourceItem> current = currentItem();
        if (current && current->id() == id)
            loadVisuals(found - sources_.begin());
    });
}

void AppState::loadVisuals(qsizetype index)
{
    // The film strip and waveform loaders fill this in; until they exist a
    // source simply has no visuals.
    Q_UNUSED(index);
}
