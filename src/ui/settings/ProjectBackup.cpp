/*
 * Provides the pieces of a project backup: a source that stands on the autosave file, the copy
 * itself and a default file name.
 */
#include "ui/settings/ProjectBackup.h"

#include "model/DataFolder.h"
#include "store/Loc.h"
#include "system/AtomicFile.h"

#include <QFileInfo>

namespace projectbackup {

// The path is worked out at each call, so a file that appears later is found. Nothing is saved
// here: saveAndLocate only answers where the file is.
Source Source::autosaveFile()
{
    const auto path = [] { return QString::fromStdString(datafolder::autosaveURL().string()); };
    return Source{[path] { return QFileInfo(path()).isFile(); },
                  [path] { return QFileInfo(path()).isFile() ? path() : QString(); }};
}

QString copyProject(const QString& projectFile, const QString& target, const atomicfile::WriteOptions& options)
{
    const atomicfile::ReadResult read = atomicfile::readRegularFile(projectFile.toStdString());
    if (!read)
        return Lf(QStringLiteral("无法读取项目文件：%@"), QString::fromStdString(read.error));
    const atomicfile::WriteResult written = atomicfile::write(target.toStdString(), *read.bytes, options);
    if (!written)
        return Lf(QStringLiteral("备份没有写成：%@"), QString::fromStdString(written.error));
    return {};
}

// Precise to the minute, so two calls within one minute give the same name.
QString defaultFileName(const QDateTime& now)
{
    return QStringLiteral("Velmora-") + now.toString(QStringLiteral("yyyyMMdd-HHmm")) + QStringLiteral(".velmora");
}

} // namespace projectbackup
