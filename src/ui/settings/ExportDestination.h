#pragma once

#include "store/Prefs.h"
#include "ui/controls/FolderChooser.h"

#include <QStringList>

class PrefsStore;

// The Export page's destination chooser as data: its rows, the row shown as
// chosen, and what picking a row stores. Row 0 is the source's own folder,
// rows 1..n the listed folders, the last row asks for another folder. The
// listed folders are the recent folders in stored order, followed by the
// output folder in effect when it is not among them (a folder stored before
// choices joined the recent list), so the chooser always shows where
// exports go.
namespace exportdestination {

using folderchooser::maxRecentFolders;
using folderchooser::withRecentFolder;

// The folder exports go to: the output folder in folder mode, none (next to
// each source) when the mode is another or the folder is empty.
std::optional<QString> folderInEffect(const Prefs& prefs);
// The folders of rows 1..n, in row order.
QStringList listedFolders(const Prefs& prefs);

QStringList titles(const Prefs& prefs);
// The row of the folder in effect, row 0 when exports go next to sources.
int selection(const Prefs& prefs);

// Applies a picked row. Row 0 sets source mode; a folder's row sets folder
// mode and that folder without reordering; the last row runs the chooser.
void select(PrefsStore& store, int row, const folderchooser::Chooser& chooser);
// Asks for a folder; a chosen one becomes the output folder in folder mode
// and goes to the front of the recent folders. Nothing is stored when the
// chooser gives nothing.
void chooseOtherFolder(PrefsStore& store, const folderchooser::Chooser& chooser);

// The explanation under the container chips.
QString containerNote(const Prefs& prefs);

} // namespace exportdestination
