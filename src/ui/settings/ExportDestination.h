#pragma once

#include "store/Prefs.h"
#include "ui/controls/FolderChooser.h"

#include <QStringList>

class PrefsStore;

// The Export page's destination chooser as data: its rows, the row shown as
// chosen, and what picking a row stores. Row 0 is the source's own folder,
// rows 1..n the recent folders in stored order, the last row asks for
// another folder.
namespace exportdestination {

constexpr int maxRecentFolders = 5;

QStringList titles(const Prefs& prefs);
// The recent folder's row when folder mode names one of them, else row 0.
int selection(const Prefs& prefs);
// `path` first, without its earlier entries, at most five kept.
QStringList withRecentFolder(const QStringList& recent, const QString& path);

// Applies a picked row. Row 0 sets source mode; a recent row sets folder
// mode and that folder without reordering; the last row runs the chooser.
void select(PrefsStore& store, int row, const folderchooser::Chooser& chooser);
// Asks for a folder; a chosen one becomes the output folder in folder mode
// and goes to the front of the recent folders. Nothing is stored when the
// chooser gives nothing.
void chooseOtherFolder(PrefsStore& store, const folderchooser::Chooser& chooser);

// The explanation under the container chips.
QString containerNote(const Prefs& prefs);

} // namespace exportdestination
