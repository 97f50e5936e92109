#pragma once

#include "engine/EngineRecords.h"
#include "model/ModelRecords.h"

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// The engine and file-system calls one export job makes, on its worker
// thread. They are gathered here so that a test can stand in for a full disk
// or a verification that finds different frames; members left empty are the
// real engine.
struct ExportEngine {
    using Date = std::chrono::system_clock::time_point;

    // Trimmer::trim: the pass-through copy of [start, end) into destination.
    std::function<TrimResult(const QString& source, const QString& destination, double start, double end,
        std::optional<Date> creationDate)>
        trim;
    // The capture date of a movie: its header, else its metadata.
    std::function<std::optional<Date>(const QString& path)> captureDate;
    // The file's own creation date: the earlier of birth and modification time.
    std::function<std::optional<Date>(const QString& path)> fileCreationDate;
    // Writes the date into the movie header's creation and modification times.
    std::function<bool(const QString& path, Date date)> writeMovieDate;
    // Sets the file's modification time (Linux cannot set a birth time).
    std::function<bool(const QString& path, Date date)> setFileDate;
    // Verify::compare over `count` frames from `from`; the real one checks the
    // last frame before the range's end too.
    std::function<VerifyReport(const QString& source, const QString& output, double from, int count)> compare;

    // Each member, or the real engine's call when it is empty. With
    // keepExisting the real trim never replaces a file at its destination
    // (see Trimmer::trim); the output it wrote is the result's `output`. The
    // real trim makes no folder and writes only into `outputFolder` (a job's
    // folder as planning found it; none when it was missing then).
    TrimResult runTrim(const QString& source, const QString& destination, double start, double end,
        std::optional<Date> creationDate, bool keepExisting = false,
        std::optional<FileIdentity> outputFolder = std::nullopt) const;
    std::optional<Date> runCaptureDate(const QString& path) const;
    std::optional<Date> runFileCreationDate(const QString& path) const;
    bool runWriteMovieDate(const QString& path, Date date) const;
    bool runSetFileDate(const QString& path, Date date) const;
    VerifyReport runCompare(const QString& source, const QString& output, double from, double to, int count) const;
};
