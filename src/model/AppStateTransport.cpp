/*
 * Moves the playhead of the current source and drives the player: shuttle playback, frame steps,
 * jumps to keyframes and segments, scrubbing, edge drags, volume, and saving the shown frame as a
 * picture. A method that moves the playhead works on the item from currentItem, pauses if
 * something is playing, computes a time and hands it to setPlayhead. Shuttle and the throttled
 * step seeks also send the player seeks of their own. Saving a frame copies what it needs, works
 * on a pool thread and reports back through the application object.
 */
#include "model/AppState.h"

#include "model/EdgeDragStore.h"
#include "model/ExportPlanner.h"
#include "model/MediaAssets.h"
#include "system/AtomicFile.h"
#include "system/Files.h"
#include "store/DisplayName.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/TC.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace {

// Only the exact value 1 counts: an unset variable, "true" or "01" leaves the switch off.
bool switchOn(const char* name)
{
    return qEnvironmentVariable(name) == QLatin1String("1");
}

void debugLine(const QByteArray& line)
{
    std::fprintf(stderr, "%s\n", line.constData());
}

// Shuttle speeds double on each repeat up to this.
constexpr double kMaxShuttleSpeed = 4;
// A shuttle that starts this close to the end of its range (or to the start,
// going backward) starts from the other end.
constexpr double kShuttleEndSlackSeconds = 0.02;
// Frame stepping sends an exact seek at most this often while a key repeats.
constexpr double kStepSeekIntervalSeconds = 0.25;

// Milliseconds since 1 January 2001, the time base of the step diagnostics.
double referenceMilliseconds(const QDateTime& now)
{
    static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return static_cast<double>(now.toMSecsSinceEpoch() - reference);
}

// The name itself when free, else "stem-2.png", "stem-3.png", ... by the
// exports' rename rule: a frame saved earlier is never written over.
std::optional<QString> freeName(const QDir& folder, const QString& fileName)
{
    // uniqueOutputURL works on full paths and asks the callback whether a candidate is taken. Just
    // the last path component is handed back, because the writer takes the folder separately.
    const std::optional<QString> path = exportplan::uniqueOutputURL(
        folder.filePath(fileName), [](const QString& candidate) { return QFileInfo::exists(candidate); });
    if (!path)
        return std::nullopt;
    return QFileInfo(*path).fileName();
}

} // namespace

// Only the sign of direction matters, and zero counts as forward. Repeated calls the same way go
// 1, 2, 4 and then stay at 4; a call the other way falls through to a fresh start at speed 1.
void AppState::shuttle(int direction)
{
    const int d = direction < 0 ? -1 : 1;
    const std::optional<SourceItem> item = currentItem();
    if (!item)
        return;
    const std::shared_ptr<Player> current = ensurePlayer();
    if (!current)
        return;
    // As with play: a movie the player failed on would claim to play
    // without moving.
    if (playerBroken) {
        setStatus(L(QStringLiteral("无法播放此素材，已暂停")));
        return;
    }
    const QString word = d > 0 ? L(QStringLiteral("播放")) : L(QStringLiteral("倒放"));
    const double rate = current->rate();
    // The product is positive only when the player already runs in the requested direction. A rate
    // of 0 or an opposite rate restarts below instead of doubling.
    if (isPlaying_ && rate * d > 0) {
        // At rate -2 with d = -1 the speed is min(2 × 2, 4) = 4, and the player gets -4.
        const double speed = std::min(std::abs(rate) * 2, kMaxShuttleSpeed);
        current->setRate(d * speed);
        setPlaybackStatus(word + QLatin1Char(' ') + QString::number(static_cast<int>(speed)) + QStringLiteral("×"));
        return;
    }
    // The range follows the segment found now. With no segment index, playStart and playEnd keep
    // the values they had before.
    if (const std::optional<int64_t> index = playbackSegmentIndex(*item)) {
        playStart = item->segments[*index].inPoint;
        playEnd = item->segments[*index].outPoint;
    }
    if (d > 0 && playhead() >= playEnd - kShuttleEndSlackSeconds)
        setPlayhead(playStart);
    else if (d < 0 && playhead() <= playStart + kShuttleEndSlackSeconds)
        setPlayhead(playEnd);
    // A play start still waiting for its seek would set the rate back to 1.
    startingPlayback = false;
    // The seek comes before the rate, so the run begins from the playhead that may just have been
    // moved to the other end of the range.
    current->seek(playhead(), 0, 0);
    current->setRate(d);
    setIsPlaying(true);
    installTimeObserver();
    setPlaybackStatus(word);
}

void AppState::stepFrames(int delta)
{
    const std::optional<SourceItem> item = currentItem();
    if (!item)
        return;
    if (isPlaying_)
        pause();
    // Picture by picture: on a variable frame rate a step of the nominal
    // rate would land on the picture shown already.
    const FrameGrid grid = item->frameGrid();
    // The playhead is turned into a frame number, moved by delta and turned back into seconds,
    // with the source's duration as the upper bound.
    setPlayhead(std::min(item->duration(), grid.seconds(grid.frame(playhead()) + delta)));
    scheduleStepSeek();
    if (switchOn("SCRUBDBG"))
        debugLine(QByteArray("STEP ") + QByteArray::number(referenceMilliseconds(scheduler_.clock().wallNow()), 'f', 0));
    if (switchOn("STEPDBG"))
        debugLine(QString::asprintf("STEP delta=%d fps=%.3f t=%.4f", delta, item->fps(), playhead()).toUtf8());
}

// The first step after a pause seeks at once, later ones only when the interval has passed. Steps
// at 10.0, 10.1, 10.2 and 10.3 s seek directly at 10.0 and 10.3 if no scheduled seek runs between
// them. The scheduled seek reads the playhead when it runs, so steps held back by the interval are
// caught up.
void AppState::scheduleStepSeek()
{
    const double now = scheduler_.clock().now();
    if (now - lastStepSeekAt > kStepSeekIntervalSeconds) {
        // Stamped here too, since seekForStep returns before its own stamp when there is no
        // player.
        lastStepSeekAt = now;
        seekForStep();
    }
    stepSeekWork.schedule(this, [this] { seekForStep(); });
}

void AppState::seekForStep()
{
    // A scheduled call can arrive after playback has started or the player has been released.
    // Seeking then would pull a running movie back or use a null player.
    if (isPlaying_ || !player)
        return;
    // A scheduled seek counts toward the interval as well, so the next step does not send another
    // one right behind it.
    lastStepSeekAt = scheduler_.clock().now();
    player->seek(playhead(), 0, 0);
}

// Uses the same frame arithmetic as stepFrames, but schedules no step seek and shows the resulting
// timecode in the status line.
void AppState::nudgeFrames(int frames)
{
    const std::optional<SourceItem> item = currentItem();
    if (!item)
        return;
    if (isPlaying_)
        pause();
    const FrameGrid grid = item->frameGrid();
    setPlayhead(std::min(item->duration(), grid.seconds(grid.frame(playhead()) + frames)));
    setStatus(TC::timecode(grid, playhead()));
}

// Any direction below 1, zero included, searches backward. The search relies on the sync samples
// being in ascending order; past the last or before the first, the target is that outermost
// keyframe.
void AppState::jumpToKeyframe(int direction)
{
    const std::optional<SourceItem> item = currentItem();
    if (!item || item->info().syncSamples.empty())
        return;
    const std::vector<double>& keys = item->info().syncSamples;
    const double head = playhead();
    double target = 0;
    if (direction >= 1) {
        // The 1 ms margin keeps a playhead resting on a keyframe from finding the same one again.
        // With keyframes at 0, 2 and 4 and the playhead at 2.0005, forward gives 4 and backward
        // gives 0.
        const auto next = std::find_if(keys.begin(), keys.end(), [head](double k) { return k > head + 0.001; });
        target = next != keys.end() ? *next : keys.back();
    } else {
        // Walking from the end makes the first match the nearest keyframe before the playhead.
        const auto previous = std::find_if(keys.rbegin(), keys.rend(), [head](double k) { return k < head - 0.001; });
        target = previous != keys.rend() ? *previous : keys.front();
    }
    if (isPlaying_)
        pause();
    setPlayhead(target);
    setStatus(QStringLiteral("跳到关键帧 · ") + TC::timecode(item->frameGrid(), target));
}

void AppState::stopToIn()
{
    // The pause comes before the checks, so stopping works even when the source has no segments.
    if (isPlaying_)
        pause();
    const std::optional<SourceItem> item = currentItem();
    if (!item || item->segments.isEmpty())
        return;
    // A stored index beyond the list falls back to the last segment: 3 with two segments becomes
    // 1. The empty check above keeps the upper bound from dropping below the lower one.
    const int64_t index = std::clamp<int64_t>(item->activeIndex, 0, item->segments.size() - 1);
    setPlayhead(item->segments[index].inPoint);
    setStatus(L(QStringLiteral("回到入点")));
}

void AppState::jumpSegment(int delta)
{
    if (!primaryID_)
        return;
    const QUuid id = *primaryID_;
    const auto found = std::find_if(sources_.begin(), sources_.end(), [&id](const SourceItem& s) { return s.id() == id; });
    if (found == sources_.end())
        return;
    const int64_t count = found->segments.size();
    if (count < 2)
        return;
    // The remainder of a negative number is negative in C++, hence the added count. With three
    // segments, index 0 and delta -1 it goes -1, then 2, and wraps to the last segment.
    const int64_t next = ((found->activeIndex + delta) % count + count) % count;
    if (isPlaying_)
        pause();
    updateSources([&](QList<SourceItem>& list) {
        for (SourceItem& item : list)
            if (item.id() == id)
                item.activeIndex = next;
    });
    // Looked up again because changing the list can move its storage, which would leave the
    // earlier iterator pointing at old data.
    const auto again = std::find_if(sources_.begin(), sources_.end(), [&id](const SourceItem& s) { return s.id() == id; });
    setPlayhead(again->segments[next].inPoint);
    setStatus(QStringLiteral("第 ") + QString::number(next + 1) + QStringLiteral(" / ") + QString::number(count)
        + QStringLiteral(" 段"));
}

void AppState::setVolume(double value)
{
    // NaN needs its own case, as clamp would let it through. 1.7 becomes 1 and -0.2 becomes 0.
    const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    setVolumeField(v);
    // Volume and mute move together here: a level below 0.001 mutes, and any higher one unmutes.
    setIsMuted(v < 0.001);
    if (player)
        player->setVolume(isMuted_ ? 0.0 : volume_);
}

void AppState::toggleMute()
{
    // volume_ is left alone while muted, so a level of 0.6 sends 0 to the player and then 0.6
    // again on the next toggle.
    setIsMuted(!isMuted_);
    if (player)
        player->setVolume(isMuted_ ? 0.0 : volume_);
}

void AppState::toggleFullScreen()
{
    if (fullScreenToggle)
        fullScreenToggle();
}

void AppState::saveFrameAsPNG()
{
    const std::optional<SourceItem> item = currentItem();
    if (!item)
        return;
    const double t = playhead();
    const FrameGrid grid = item->frameGrid();
    QString timecode = TC::timecode(grid, t);
    // Colons are not accepted in file names everywhere. A clip.mov at 00:00:05:12 becomes
    // clip_00-00-05-12.png.
    timecode.replace(QLatin1Char(':'), QLatin1Char('-'));
    const QString fileName = QFileInfo(item->url()).completeBaseName() + QLatin1Char('_') + timecode
        + QStringLiteral(".png");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString source = item->url();
    QPointer<AppState> weak(this);
    QThreadPool::globalInstance()->start([weak, source, grid, t, folder, fileName] {
        QString failure;
        const std::optional<QString> written = writeFramePNG(source, grid, t, folder, fileName, &failure);
        // The model may be gone by the time the picture is written, so the weak pointer is checked
        // on the application's thread, where the status is also set.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, written, failure] {
                if (AppState* state = weak.data())
                    state->setStatus(written            ? QStringLiteral("已保存截图：") + *written
                                     : failure.isEmpty() ? L(QStringLiteral("截图失败"))
                                                         : failure);
            },
            Qt::QueuedConnection);
    });
}

// Returns the name actually written, which can differ from fileName when that was taken. An empty
// result with failure untouched means a cause without its own text, and the caller then shows the
// general message.
std::optional<QString> AppState::writeFramePNG(const QString& sourcePath, const FrameGrid& grid, double t,
                                               const QString& folder, const QString& fileName, QString* failure)
{
    if (folder.isEmpty())
        return std::nullopt;
    // The home folder's own Desktop is made when missing; a desktop folder
    // set elsewhere that is gone (renamed, its drive not mounted) is not.
    if (const int ready = files::readyHomeFolder(QFile::encodeName(folder).toStdString(),
                                                 QFile::encodeName(QDir::homePath()).toStdString());
        ready != 0) {
        if (ready == -ENOENT && failure != nullptr)
            *failure = Lf(QStringLiteral("截图失败：找不到桌面文件夹 %@"), displayname::isolated(folder));
        return std::nullopt;
    }
    const std::optional<QImage> image = MediaAssets::frameImageOnGrid(sourcePath, grid, t, 0);
    if (!image)
        return std::nullopt;
    // The picture is encoded in memory first, so a failed encoding leaves no file behind.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image->save(&buffer, "PNG"))
        return std::nullopt;
    // The free name is only a guess until the file is there: a save running
    // beside this one may take it first, and the final step never replaces.
    const QDir dir(folder);
    const atomicfile::NewFileResult written = atomicfile::writeNew(
        std::filesystem::path(folder.toStdString()), std::string_view(bytes.constData(), bytes.size()),
        [&dir, &fileName]() -> std::optional<std::string> {
            const std::optional<QString> name = freeName(dir, fileName);
            return name ? std::optional<std::string>(name->toStdString()) : std::nullopt;
        });
    if (!written)
        return std::nullopt;
    return QString::fromStdString(written.name);
}

void AppState::scrub(double t)
{
    if (isPlaying_) {
        if (switchOn("QUENBY_DEV"))
            debugLine("SCRUB_PAUSE");
        pause();
    }
    const std::optional<SourceItem> item = currentItem();
    if (!item)
        return;
    scrubFast = true;
    // NaN counts as 0. The inner max keeps the upper bound at or above the lower one, which clamp
    // requires, even for a negative duration.
    setPlayhead(std::clamp(std::isnan(t) ? 0.0 : t, 0.0, std::max(0.0, item->duration())));
}

void AppState::scrubIfFollowing(double t)
{
    if (PrefsStore::shared().prefs().playheadFollowsHandle)
        scrub(t);
}

void AppState::dragEdgeAndFollow(int64_t idx, bool isIn, double t, double playheadSnap, double frameSnap)
{
    if (isPlaying_)
        pause();
    // The playhead follows the value that comes back, not the raw t. When none comes back, the
    // last drag time and the playhead both stay as they are.
    const std::optional<double> value = updateEdgeDrag(idx, isIn, t, playheadSnap, frameSnap);
    if (!value)
        return;
    lastEdgeDragTime = *value;
    if (PrefsStore::shared().prefs().playheadFollowsHandle)
        scrub(*value);
}
