#pragma once

#include "model/ExportJob.h"
#include "model/ModelRecords.h"
#include "store/Prefs.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class Clock;

// Turns chosen sources into export jobs: destination folder, file name from
// the naming template, container extension, protection of every listed
// source and of every output already planned, and the name-conflict policy.
// Runs on the main thread; the only file-system calls are existence and
// identity queries.
namespace exportplan {

// The output extension: "mp4" or "mov" as the preference says, else a .mov
// source gives mov, an .m4v source m4v and every other source mp4.
QString outputExtension(const QString& outputContainer, const QString& sourcePath);

// The chosen folder in "folder" mode when one is set, else the source's own folder.
QString destinationFolder(const Prefs& prefs, const QString& sourcePath);

// The concurrency preference as the runner takes it: 1 to 4.
int clampConcurrency(int64_t concurrency);

// A template's expansion made safe as one file-name component: "/" becomes
// "_", control characters (NUL included) go, "" "." and ".." become
// underscores, a name that starts with "." (hidden here) gets a leading "_",
// and the name is shortened (on a character boundary) so that
// it still fits the file system's 255 bytes with "_cut", "-999", the dot and
// `extension` added.
QString singleComponentName(const QString& name, const QString& extension);

// Absolute, with "." and ".." removed; symbolic links are not resolved.
QString standardizedPath(const QString& path);

// Same standardized path (letter case ignored), or the same file by device
// and inode when both exist (following symbolic links).
bool isSameFile(const QString& first, const QString& second);

// Something, even a dangling link, is at the path.
bool outputPathExists(const QString& path);

// The rename policy: `path` itself when it is not taken, else the first of
// stem-2 ... stem-999 (same folder and extension) that is not. Nothing when
// all of them are taken: the caller must not write over the original then.
std::optional<QString> uniqueOutputURL(const QString& path,
    const std::function<bool(const QString&)>& isTaken = outputPathExists);

// One job per segment of each chosen source, in order. `listed` is the whole
// source list: no output may land on any of its files. `prefs` is the batch's
// snapshot; `clock` dates the "{日期}" token.
QList<Job> planJobs(const QList<SourceItem>& chosen, const QList<SourceItem>& listed, const Prefs& prefs,
    const Clock& clock);

} // namespace exportplan
