#pragma once

#include <QString>
#include <QUuid>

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

    bool operator==(const Job&) const = default;
};
