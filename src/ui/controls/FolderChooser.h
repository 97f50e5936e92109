#pragma once

#include <QString>
#include <functional>
#include <optional>

// The program's one way of asking the user for a folder: the inspector's
// destination menu and the settings' destination chooser both go through
// `choose`. Tests replace the chooser to answer themselves.
namespace folderchooser {

using Chooser = std::function<std::optional<QString>()>;

// Shows a modal folder dialog (one folder, no files), starting in the
// stored output folder; nothing when the user cancels.
std::optional<QString> showPanel();

// The chooser in use: `showPanel` unless replaced.
Chooser& current();
std::optional<QString> choose();

} // namespace folderchooser
