#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class PrefsStore;

// The program's one way of asking the user for a folder: the inspector's
// destination menu and the settings' destination chooser both go through
// `choose`, and store the answer through `useChosenFolder`, so either one
// shows what the other chose. Tests replace the chooser to answer
// themselves.
namespace folderchooser {

using Chooser = std::function<std::optional<QString>()>;

// Shows a modal folder dialog (one folder, no files), starting in the
// stored output folder; nothing when the user cancels.
std::optional<QString> showPanel();

// The chooser in use: `showPanel` unless replaced.
Chooser& current();
std::optional<QString> choose();

inline constexpr int maxRecentFolders = 5;
// `path` first, without its earlier entries, at most five kept.
QStringList withRecentFolder(const QStringList& recent, const QString& path);
// A chosen folder becomes the output folder, in folder mode, and the newest
// of the recent folders (three store writes, in that order).
void useChosenFolder(PrefsStore& store, const QString& path);

} // namespace folderchooser
