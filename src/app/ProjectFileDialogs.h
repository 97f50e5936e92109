#pragma once

#include "model/ProjectDialogs.h"

#include <functional>

class QWidget;

// The file choosers behind the import and project commands, as modal Qt
// file dialogs over the main window.
class ProjectFileDialogs final : public ProjectDialogs {
public:
    // `parent` answers the window the dialogs belong to (may be null).
    explicit ProjectFileDialogs(std::function<QWidget*()> parent);

    // Several movies and folders at once; the filter shows the seven movie
    // extensions, folders stay choosable.
    QStringList chooseImportPaths() override;
    // The chosen path always ends in ".velmora".
    std::optional<QString> chooseProjectSavePath(const QString& folder, const QString& suggestedName) override;
    std::optional<QString> chooseProjectOpenPath() override;

private:
    std::function<QWidget*()> parent_;
};
