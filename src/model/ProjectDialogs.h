#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The file choosers the model's commands need. The window supplies real
// dialogs; tests supply answers, so no test ever shows one.
class ProjectDialogs {
public:
    virtual ~ProjectDialogs() = default;

    // Files and folders to import, chosen together; empty when cancelled.
    virtual QStringList chooseImportPaths() = 0;
    // Where to save the project. The chooser starts in `folder` (empty: the
    // user's documents folder) with `suggestedName`, a file name ending in
    // ".velmora". None when cancelled.
    virtual std::optional<QString> chooseProjectSavePath(const QString& folder, const QString& suggestedName) = 0;
    // One project file to open; none when cancelled.
    virtual std::optional<QString> chooseProjectOpenPath() = 0;
};
