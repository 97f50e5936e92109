/*
 * Builds and queries the records for imported clips, their kept ranges and finished exports. A
 * SourceItem starts with one segment derived from its probe result; later reads and edits of the
 * active range go through clampedActiveIndex(), so a stale activeIndex still lands on a segment.
 * Frame rate, grid and keyframe lookups read the shared, immutable probe data.
 */
#include "model/ModelRecords.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <sys/stat.h>

const QSet<QString>& videoExtensions()
{
    static const QSet<QString> extensions{"mp4", "mov", "m4v", "mpg", "mpeg", "mts", "m2ts"};
    return extensions;
}

bool hasVideoExtension(const QString& path)
{
    return videoExtensions().contains(QFileInfo(path).suffix().toLower());
}

double Segment::duration() const
{
    const double d = outPoint - inPoint;
    // NaN needs its own test because NaN < 0 is false; a reversed range such as 5 to 3 counts as
    // 0.
    return (std::isnan(d) || d < 0) ? 0.0 : d;
}

QJsonObject Segment::toJson() const
{
    return QJsonObject{
        {"id", id.toString(QUuid::WithoutBraces).toUpper()},
        {"inPoint", inPoint},
        {"outPoint", outPoint},
    };
}

std::optional<Segment> Segment::fromJson(const QJsonObject& object)
{
    const QJsonValue idValue = object.value("id");
    const QJsonValue inValue = object.value("inPoint");
    const QJsonValue outValue = object.value("outPoint");
    // The order of the two points is not checked: a reversed pair loads, and duration() then
    // reports 0 for it.
    if (!idValue.isString() || !inValue.isDouble() || !outValue.isDouble())
        return std::nullopt;
    const QUuid id = QUuid::fromString(idValue.toString());
    if (id.isNull())
        return std::nullopt;
    return Segment(id, inValue.toDouble(), outValue.toDouble());
}

std::optional<FileIdentity> FileIdentity::of(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

SourceItem::SourceItem(QString url, MediaInfo info)
    : url_(std::move(url))
    , info_(std::make_shared<const MediaInfo>(std::move(info)))
{
    // Read through info_, since the parameter has been moved from. A first keyframe at 0.5 s in a
    // 10 s clip gives the segment 0.5 to 10.
    const double first = info_->syncSamples.empty() ? 0.0 : info_->syncSamples.front();
    // A first keyframe beyond the probed end gives an empty segment rather
    // than a reversed one.
    const double out = first <= info_->duration ? info_->duration : first;
    segments.append(Segment(first, out));
}

QString SourceItem::fileName() const
{
    return QFileInfo(url_).fileName();
}

int64_t SourceItem::clampedActiveIndex() const
{
    const int64_t last = static_cast<int64_t>(segments.size()) - 1;
    // With three segments, 7 becomes 2 and -1 becomes 0. An empty list would give -1, which no
    // caller can index with.
    return std::min(std::max<int64_t>(activeIndex, 0), last);
}

const Segment& SourceItem::activeSegment() const
{
    return segments.at(clampedActiveIndex());
}

void SourceItem::setInPoint(double t)
{
    // The non-const operator[] detaches the implicitly shared list, so copies of this item keep
    // their own in point.
    segments[clampedActiveIndex()].inPoint = t;
}

void SourceItem::setOutPoint(double t)
{
    segments[clampedActiveIndex()].outPoint = t;
}

FrameRate SourceItem::frameRate() const
{
    const FrameRate exact(info_->video.frameRateNum, info_->video.frameRateDen);
    return exact.isValid() ? exact : FrameRate::standard(info_->video.frameRate);
}

FrameGrid SourceItem::frameGrid() const
{
    return FrameGrid(frameRate(), info_->pictures);
}

double SourceItem::nearestKeyframe(double t) const
{
    const std::vector<double>& samples = info_->syncSamples;
    if (samples.empty())
        return t;
    double best = samples.front();
    double bestDistance = std::abs(best - t);
    for (size_t i = 1; i < samples.size(); ++i) {
        const double distance = std::abs(samples[i] - t);
        // The margin absorbs rounding: for t = 1.1 between 1.0 and 1.2, the computed distance to
        // 1.2 is a hair smaller, yet 1.0 stays.
        if (distance < bestDistance - 1e-9) {
            best = samples[i];
            bestDistance = distance;
        }
    }
    return best;
}

ExportRecord::ExportRecord(QString name, QString path, int64_t bytes, bool verified, bool ok, QDateTime date)
    : name(std::move(name))
    , path(std::move(path))
    , bytes(bytes)
    , verified(verified)
    , ok(ok)
    , date(std::move(date))
{
}
