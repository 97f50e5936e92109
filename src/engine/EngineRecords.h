#pragma once

#include "engine/FrameGrid.h"

#include <QJsonObject>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Plain value records the engine hands to the rest of the program. Texts are
// UTF-8; times are seconds. Each record encodes to JSON with its field names
// as keys.

struct TrackInfo {
    std::string mediaType = "other"; // "vide", "soun" or "other"
    std::string codec = "unknown";
    std::string codecName = "unknown";
    int64_t width = 0;
    int64_t height = 0;
    double frameRate = 0;
    double bitrate = 0;
    double duration = 0;
    int64_t sampleCount = 0;
    bool isIntraOnly = false;
    int64_t frameRateNum = 0;
    int64_t frameRateDen = 0;
    bool isVFR = false;

    QJsonObject toJson() const;
    static TrackInfo fromJson(const QJsonObject& object);
    bool operator==(const TrackInfo&) const = default;
};

struct MediaInfo {
    std::string url;
    std::string fileName;
    std::string container;
    double duration = 0;
    TrackInfo video;
    std::vector<TrackInfo> audios;
    std::vector<double> syncSamples{0.0};
    int64_t syncCount = 1;
    double avgGOP = 0;
    // Where the video's pictures start (not in the JSON form); none known
    // when the keyframe scan was skipped.
    PictureTimes pictures;

    QJsonObject toJson() const;
    static MediaInfo fromJson(const QJsonObject& object);
    bool operator==(const MediaInfo&) const = default;
};

struct TrimResult {
    std::string output;
    double requestedStart = 0;
    double requestedEnd = 0;
    double actualStart = 0;
    double duration = 0;
    int64_t bytes = 0;
    double elapsed = 0;
    std::string method = "AVAssetExportSession.passthrough";
    int64_t droppedPackets = 0; // damaged packets left out (not in the JSON form)
    double syncSeconds = 0;     // flushing a replacing output to disk first (not in the JSON form)
    // An MPEG-TS source read without the codec parsers, and why one that
    // began so needed them after all (neither in the JSON form).
    bool readWithoutParsers = false;
    std::string parsersNeeded;
    // Timecode and data tracks of the source the output does not hold, as
    // the user reads them ("数据轨道 gpmd"; not in the JSON form).
    std::vector<std::string> leftOutTracks;

    QJsonObject toJson() const;
    static TrimResult fromJson(const QJsonObject& object);
    bool operator==(const TrimResult&) const = default;
};

struct VerifyReport {
    bool identical = false;
    int64_t framesChecked = 0;
    std::optional<int64_t> firstMismatchFrame;
    std::string sourceCodec;
    std::string outputCodec;
    bool paramMatch = false;
    std::string note;
    // Set when the comparison could not run (the source cannot be read, the
    // output cannot be opened): why, in the program's words. Such a report
    // is neither identical nor a mismatch; only frames that differ are.
    std::optional<std::string> unverifiedReason;

    bool checked() const { return !unverifiedReason.has_value(); }

    QJsonObject toJson() const;
    static VerifyReport fromJson(const QJsonObject& object);
    bool operator==(const VerifyReport&) const = default;
};
