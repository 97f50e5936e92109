#pragma once

#include "engine/EngineRecords.h"
#include "engine/FrameGrid.h"
#include "engine/FrameRate.h"

#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <memory>
#include <optional>

// The plain value records the editing model is made of. Times are seconds of
// source time. Records copy by value; no two copies share mutable state.

// The file extensions the import keeps (lower case, without the dot).
const QSet<QString>& videoExtensions();
// True when the path's extension, lower-cased, is one of videoExtensions().
bool hasVideoExtension(const QString& path);

// One kept range of a source.
struct Segment {
    QUuid id = QUuid::createUuid();
    double inPoint = 0;
    double outPoint = 0;

    Segment() = default;
    Segment(double in, double out) : inPoint(in), outPoint(out) {}
    Segment(QUuid identity, double in, double out) : id(identity), inPoint(in), outPoint(out) {}

    // outPoint - inPoint, never negative and never NaN.
    double duration() const;

    // Keyed form {"id", "inPoint", "outPoint"}; decoding needs all three keys.
    QJsonObject toJson() const;
    static std::optional<Segment> fromJson(const QJsonObject& object);

    bool operator==(const Segment&) const = default;
};

// One edge of one segment.
struct EdgeKey {
    int64_t idx = 0;
    bool isIn = true;

    bool operator==(const EdgeKey&) const = default;
};

// One imported clip.
// Which file a path names: device and inode, links followed. Two paths are
// the same source exactly when these match (or the paths do): names that
// differ only in letter case are two files on this system.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
    // None when the file cannot be looked at.
    static std::optional<FileIdentity> of(const QString& path);
};

struct SourceItem {
    enum class Status { ready, exporting, done, failed };

    SourceItem(QString url, MediaInfo info);

    const QUuid& id() const { return id_; }
    // Absolute path of the movie file.
    const QString& url() const { return url_; }
    // Last path component of url().
    QString fileName() const;
    // The probe result never changes, so every copy of the item shares it.
    const MediaInfo& info() const { return *info_; }

    QList<QImage> thumbnails;
    QList<double> waveform;
    QList<double> waveformNorm;
    QList<double> waveCoarse;
    // Never empty; the editing operations keep it sorted by inPoint.
    QList<Segment> segments;
    // May lie outside segments; readers clamp it (clampedActiveIndex()).
    int64_t activeIndex = 0;
    double zoom = 1;
    double viewStart = 0;
    std::optional<QString> exported;
    Status status = Status::ready;
    // Taken by the import; none for an item made otherwise.
    std::optional<FileIdentity> fileIdentity;

    int64_t clampedActiveIndex() const;
    const Segment& activeSegment() const;
    double inPoint() const { return activeSegment().inPoint; }
    double outPoint() const { return activeSegment().outPoint; }
    // Each writes only its own field of the segment at the clamped index.
    void setInPoint(double t);
    void setOutPoint(double t);
    double duration() const { return info_->duration; }
    double activeDuration() const { return activeSegment().duration(); }
    // The probed exact rate when valid, else the standard rate nearest the
    // nominal one. Distances counted in frames are measured with it.
    FrameRate frameRate() const;
    double fps() const { return frameRate().fps(); }
    // That rate with where the pictures start: every time an edit or the
    // playhead lands on is a picture's start on this grid.
    FrameGrid frameGrid() const;
    bool isVFR() const { return info_->video.isVFR; }
    // Of two equally near keyframes the earlier wins.
    double nearestKeyframe(double t) const;

private:
    QUuid id_ = QUuid::createUuid();
    QString url_;
    std::shared_ptr<const MediaInfo> info_;
};

// One finished export job of the recent-exports list.
struct ExportRecord {
    ExportRecord(QString name, QString path, int64_t bytes, bool verified, bool ok, QDateTime date);

    QUuid id = QUuid::createUuid();
    QString name;
    QString path;
    int64_t bytes = 0;
    // False only when the pixel check ran and found a difference.
    bool verified = true;
    bool ok = false;
    QDateTime date;

    bool operator==(const ExportRecord&) const = default;
};
