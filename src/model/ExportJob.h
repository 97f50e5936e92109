#pragma once

#include "model/ModelRecords.h"

#include <QString>
#include <QUuid>
#include <optional>

// One planned export of one segment. It exists only inside the export
// pipeline: planned on the main thread, run on a worker, reported back.
struct Job {
    QUuid sourceID;
    // The source movie.
    QString url;
    // In and Out of the segment, seconds.
    double start = 0;
    double end = 0;
    // The file the job writes, after the "_cut" rule and the conflict policy.
    QString output;
    // The name the template gave, as one file-name component, without "_cut",
    // rename suffix or extension; used in status texts.
    QString label;
    // Set when planning found no safe output for the job: it then fails with
    // this text when its turn comes and writes nothing.
    QString refusal;
    // The "rename" policy: the finished file never replaces one that appeared
    // at `output` after planning; it takes the next free name instead.
    bool keepExisting = false;
    // The folder of `output` as planning found it; none when it was missing.
    // The job writes into that very folder or nowhere: a batch never makes a
    // folder, so one renamed or unmounted since does not come back.
    std::optional<FileIdentity> outputFolder;

    bool operator==(const Job&) const = default;
};
