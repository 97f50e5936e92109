#pragma once

#include "ui/settings/ProjectBackup.h"

#include <QWidget>
#include <functional>

class BoxButton;
class QLabel;

// The settings window's Data page: what is kept where, the data folder in
// the file manager, and a backup copy of the current project.
class DataPage : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        projectbackup::Source project = projectbackup::Source::autosaveFile();
        // Asks where the backup goes (a save dialog); empty when cancelled.
        std::function<QString(const QString& defaultName)> chooseTarget;
        // Shows a folder in the file manager.
        std::function<void(const QString& folder)> revealFolder;
    };

    explicit DataPage(Actions actions, QWidget* parent = nullptr);

    // The per-user data folder with "Velmora" appended, or "—" when the
    // system names none. Not moved by TARNELL_HOME.
    static QString dataFolderPath();

    BoxButton* revealButton() const { return reveal_; }
    BoxButton* backupButton() const { return backup_; }
    // The outcome of the last backup that failed; hidden otherwise.
    QLabel* problemLabel() const { return problem_; }

    void revealDataFolder();
    void backupProject();

private:
    Actions actions_;
    BoxButton* reveal_;
    BoxButton* backup_;
    QLabel* problem_;
};
