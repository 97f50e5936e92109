#pragma once

#include "ui/controls/FolderChooser.h"

#include <QList>
#include <QWidget>

class OptionChip;
class PrefsStore;
class QComboBox;
class QLabel;
class ToggleRow;

// The settings window's Export page: where outputs go (with the recent
// folders), their container and what happens to a taken name, the capture
// date and the pixel check, and the list of supported formats. Every
// control writes one preference at once and is redrawn from the store.
class ExportPage : public QWidget {
    Q_OBJECT

public:
    // `chooser` empty: the program's folder chooser.
    ExportPage(PrefsStore& prefs, folderchooser::Chooser chooser = {}, QWidget* parent = nullptr);

    QComboBox* destination() const { return destination_; }
    const QList<OptionChip*>& containerChips() const { return containerChips_; }
    const QList<OptionChip*>& conflictChips() const { return conflictChips_; }
    QLabel* containerNote() const { return containerNote_; }
    QLabel* destinationNote() const { return destinationNote_; }

private:
    void refresh();

    PrefsStore& prefs_;
    folderchooser::Chooser chooser_;
    QComboBox* destination_;
    QLabel* destinationNote_;
    QList<OptionChip*> containerChips_;
    QLabel* containerNote_;
    QList<OptionChip*> conflictChips_;
    ToggleRow* keepDate_;
    ToggleRow* verify_;
};
