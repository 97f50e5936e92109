#pragma once

#include "system/AtomicFile.h"

#include <QDateTime>
#include <QString>
#include <functional>

// The Data page's backup of the current project.
namespace projectbackup {

// Where the current project can be had. The application fills both from
// its model; without it the autosave file stands for the project.
struct Source {
    // Whether there is a project to back up now.
    std::function<bool()> available;
    // Saves the current project to its own file and answers that file's
    // path; empty when there is no project or the save failed.
    std::function<QString()> saveAndLocate;

    static Source autosaveFile();
};

// Copies the project file to `target`: the bytes go to a temporary file
// beside the target, which is then renamed over it, so a failed copy leaves
// an existing target as it was. Answers an empty text on success, else the
// reason in the interface language.
QString copyProject(const QString& projectFile, const QString& target, const atomicfile::WriteOptions& options = {});

// "Velmora-yyyyMMdd-HHmm.velmora" for the local time `now`.
QString defaultFileName(const QDateTime& now);

} // namespace projectbackup
