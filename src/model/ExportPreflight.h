#pragma once

#include "model/ExportJob.h"
#include "model/ModelRecords.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// The pre-export check: before anything is written, does the first job's
// folder exist, may the user write there, and does its volume have room for
// what this batch is expected to write? Answers with nothing or the problem
// text, which the main window shows in an alert.
namespace exportpreflight {

// The file-system queries of the check, so that tests can give it a full or
// read-only volume. Members left empty are the real ones.
struct FileSystem {
    std::function<bool(const QString& folder)> isDirectory;
    std::function<bool(const QString& folder)> isWritable;
    std::function<std::optional<int64_t>(const QString& folder)> freeBytes;
    std::function<std::optional<int64_t>(const QString& file)> fileSize;
};

// Bytes the batch is expected to write: for each source that has jobs, its
// file size times the share of its duration the jobs cover (at most all of
// it). Sources listed but not exported count for nothing; jobs refused at
// planning write nothing.
int64_t estimatedBytes(const QList<Job>& jobs, const QList<SourceItem>& sources, const FileSystem& fileSystem);

// The problem of an output folder that is not there (never made, renamed,
// a file in its place, its drive not connected); also what a job says whose
// folder has gone since its batch began.
QString missingFolderText(const QString& folder);

// `forceProblem`: the TARNELL_FORCE_EXPORT_PROBLEM hook is set to "1".
std::optional<QString> check(const QList<Job>& jobs, const QList<SourceItem>& sources,
    const FileSystem& fileSystem, bool forceProblem);

} // namespace exportpreflight
