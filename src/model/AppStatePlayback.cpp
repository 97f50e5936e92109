#include "model/AppState.h"

#include "store/Loc.h"
#include "store/PrefsStore.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

bool switchOn(const char* name)
{
    return qEnvironmentVariable(name) == QLatin1String("1");
}

void debugLine(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

// Seek tolerances: a jump further than this from the last target may land on
// a nearby frame that decodes quickly; smaller moves stay exact.
constexpr double kFarJumpSeconds = 0.35;
constexpr double kSeekToleranceSeconds = 0.2;
constexpr double kScrubToleranceSeconds = 0.3;
// Playback starts when the start seek completes, or after this at the latest.
constexpr double kStartFallbackSeconds = 0.45;
constexpr double kObserverIntervalSeconds = 1.0 / 30.0;
// How close to a bound the observed time must come to count as reaching it.
constexpr double kBoundSlackSeconds = 0.005;

} // namespace

std::shared_ptr<Player> AppState::ensurePlayer()
{
    if (player)
        return player;
    const std::optional<SourceItem> item = currentItem();
    if (!item || !makePlayer)
        return nullptr;
    if (switchOn("SCRUBDBG"))
        debugLine(QStringLiteral("PLAYER url=") + item->fileName() + QStringLiteral(" proxy=")
            + (item->url().contains(QLatin1String("/Proxies")) ? QStringLiteral("true") : QStringLiteral("false")));
    std::shared_ptr<Player> made = makePlayer(*item, isMuted_ ? 0.0 : volume_);
    if (!made)
        return nullptr;
    made->setVolume(isMuted_ ? 0.0 : volume_);
    QPointer<AppState> self(this);
    Player* raw = made.get();
    made->setFailureHandler([self, raw](Player::Failure failure, const QString& detail) {
        // A late report from a player already released is of no interest.
        if (self && self->player.get() == raw)
            self->playerFailed(failure, detail);
    });
    player = made;
    emit playerChanged();
    return player;
}

void AppState::playerFailed(Player::Failure failure, const QString& detail)
{
    if (failure != Player::Failure::reverse)
        playerBroken = true;
    const std::optional<SourceItem> item = currentItem();
    qWarning("player failure on %s: %s", item ? qPrintable(item->fileName()) : "-", qPrintable(detail));
    pause();
    setStatus(failure == Player::Failure::reverse ? L(QStringLiteral("无法倒放此素材，已暂停"))
                                                  : L(QStringLiteral("无法播放此素材，已暂停")));
}

void AppState::requestSeek(double t)
{
    pendingSeek = t;
    servicePendingSeek();
}

void AppState::servicePendingSeek()
{
    if (isPlaying_ || !pendingSeek)
        return;
    const std::shared_ptr<Player> current = ensurePlayer();
    if (!current)
        return;
    const double target = *pendingSeek;
    const bool farJump = std::abs(target - lastSeekTarget) > kFarJumpSeconds;
    if (scrubFast) {
        pendingSeek.reset();
        const double tolerance = farJump ? kScrubToleranceSeconds : 0.0;
        lastSeekTarget = target;
        lastSeekTolerant = tolerance > 0;
        current->seek(target, tolerance, tolerance);
        // A tolerant seek may show a keyframe beside the target, and a scrub
        // need not end with a release that says so (a ruler click does not):
        // once the scrub has rested a moment, the exact frame follows.
        if (lastSeekTolerant)
            scrubSettleWork.schedule(this, [this] { settleFastScrub(); });
        if (switchOn("SCRUBDBG"))
            debugLine(QStringLiteral("FASTSEEK"));
        return;
    }
    if (seeking)
        return;
    pendingSeek.reset();
    seeking = true;
    const double tolerance = farJump ? kSeekToleranceSeconds : 0.0;
    lastSeekTarget = target;
    lastSeekTolerant = tolerance > 0;
    QPointer<AppState> self(this);
    // A completion from a player released meanwhile is not this player's:
    // the release has already ended its seek state.
    const uint64_t generation = playerGeneration;
    current->seek(target, tolerance, tolerance, [self, generation](bool finished) {
        if (self)
            self->scheduler().after(0, self, [self, generation, finished] {
                if (self->playerGeneration != generation)
                    return;
                self->lastSeekInterrupted = !finished;
                self->seekFinished();
            });
    });
}

void AppState::seekFinished()
{
    if (switchOn("SCRUBDBG"))
        debugLine(QStringLiteral("SEEKDONE"));
    seeking = false;
    // Only a seek that got there: an interrupted one (a failed player) has
    // nothing to follow up, and asking again would never end.
    if (!pendingSeek && lastSeekTolerant && !lastSeekInterrupted && !scrubFast && !playerBroken
        && !landedOnTarget())
        pendingSeek = lastSeekTarget;
    servicePendingSeek();
}

void AppState::endFastScrub()
{
    scrubFast = false;
    scrubSettleWork.cancel();
    if (!pendingSeek && lastSeekTolerant && player && !isPlaying_)
        requestSeek(lastSeekTarget);
}

void AppState::settleFastScrub()
{
    // The last seek sent is still the tolerant one: nothing newer has
    // moved the player since (an exact seek clears the flag).
    if (!pendingSeek && lastSeekTolerant && player && !isPlaying_)
        requestSeek(lastSeekTarget);
}

bool AppState::landedOnTarget() const
{
    const std::optional<SourceItem> item = currentItem();
    const std::optional<double> shown = player ? player->currentTime() : std::nullopt;
    if (!item || !shown)
        return true;
    const FrameGrid grid = item->frameGrid();
    return grid.frame(*shown) == grid.frame(lastSeekTarget);
}

void AppState::installTimeObserver()
{
    removeTimeObserver();
    if (!player)
        return;
    QPointer<AppState> self(this);
    timeObserver = player->addPeriodicTimeObserver(kObserverIntervalSeconds, this, [self](double seconds) {
        if (self)
            self->timeObserverTick(seconds);
    });
}

void AppState::timeObserverTick(double seconds)
{
    const std::optional<qsizetype> index = currentIndex();
    if (!index || !std::isfinite(seconds))
        return;
    setPlayhead(seconds);
    const double rate = player ? player->rate() : 1.0;
    double start = playStart;
    double end = playEnd;
    if (end <= start) {
        const SourceItem& item = sources_[*index];
        start = item.inPoint();
        end = item.outPoint();
    }
    double bound = 0;
    if (rate >= 0 && seconds >= end - kBoundSlackSeconds)
        bound = end;
    else if (rate < 0 && seconds <= start + kBoundSlackSeconds)
        bound = start;
    else
        return;
    pause();
    setPlayhead(bound);
    if (player)
        player->seek(bound, 0, 0);
}

std::optional<int64_t> AppState::playbackSegmentIndex(const SourceItem& item) const
{
    const QList<Segment>& segments = item.segments;
    if (segments.isEmpty())
        return std::nullopt;
    const int64_t count = segments.size();
    if (item.activeIndex >= 0 && item.activeIndex < count)
        return item.activeIndex;
    const double head = playhead();
    const double margin = std::max(1.5 * item.frameRate().oneFrame(), 0.001);
    for (int64_t i = 0; i < count; ++i)
        if (head > segments[i].inPoint + margin && head < segments[i].outPoint - margin)
            return i;
    if (lastPlaySegment && lastPlaySegment->sourceID == item.id() && lastPlaySegment->index >= 0
        && lastPlaySegment->index < count)
        return lastPlaySegment->index;
    int64_t nearest = 0;
    for (int64_t i = 1; i < count; ++i)
        if (std::abs(segments[i].inPoint - head) < std::abs(segments[nearest].inPoint - head))
            nearest = i;
    return nearest;
}

void AppState::startPlayback(PlayMode mode)
{
    const std::optional<SourceItem> item = currentItem();
    if (!item)
        return;
    const std::shared_ptr<Player> current = ensurePlayer();
    if (!current)
        return;
    // A movie the player has already failed on would sit "playing" without
    // moving: say so again instead.
    if (playerBroken) {
        setStatus(L(QStringLiteral("无法播放此素材，已暂停")));
        return;
    }
    if (mode == PlayMode::segment) {
        const std::optional<int64_t> index = playbackSegmentIndex(*item);
        if (!index)
            return;
        const Segment& segment = item->segments[*index];
        lastPlaySegment = PlaySegment{item->id(), *index};
        playStart = segment.inPoint;
        playEnd = segment.outPoint;
        const double head = playhead();
        if (switchOn("QUENBY_DEV"))
            debugLine(QString::asprintf("PLAYSEG idx=%d start=%.2f end=%.2f headBefore=%.2f mode=segment",
                static_cast<int>(*index), segment.inPoint, segment.outPoint, head));
        if (item->segments.size() > 1)
            setPlaybackStatus(Lf(QStringLiteral("播放第 %d/%d 段"), static_cast<int>(*index + 1),
                static_cast<int>(item->segments.size())));
        const double twoFrames = 2.0 * item->frameRate().oneFrame();
        if (head < segment.inPoint - twoFrames || head >= segment.outPoint - twoFrames)
            setPlayhead(segment.inPoint);
    } else {
        playStart = 0;
        playEnd = item->duration();
        if (playhead() >= item->duration() - 0.001)
            setPlayhead(0);
    }
    pendingSeek.reset();
    scrubFast = false;
    stepSeekWork.cancel();
    scrubSettleWork.cancel();
    lastSeekTarget = -1;
    removeTimeObserver();
    startingPlayback = true;
    setIsPlaying(true);

    // The start seek's completion and the fallback both run this; the first
    // starts playback, the other finds nothing left to do.
    QPointer<AppState> self(this);
    const auto startStep = [self] {
        if (!self || !self->isPlaying_ || !self->startingPlayback)
            return;
        self->startingPlayback = false;
        self->installTimeObserver();
        if (self->player)
            self->player->play();
    };
    current->seek(playhead(), 0, 0, [self, startStep](bool) {
        if (self)
            self->scheduler().after(0, self, startStep);
    });
    scheduler_.after(kStartFallbackSeconds, this, startStep);
}

void AppState::togglePlay()
{
    if (isPlaying_)
        pause();
    else
        startPlayback(playMode_);
}

void AppState::play()
{
    startPlayback(playMode_);
}

void AppState::playOtherMode()
{
    pause();
    startPlayback(playMode_ == PlayMode::whole ? PlayMode::segment : PlayMode::whole);
}

void AppState::setPlaybackStatus(const QString& text)
{
    playbackStatus = text;
    setStatus(text);
}

void AppState::pause()
{
    // A stop, asked for or at the end of the range, ends what playback said.
    if (!playbackStatus.isEmpty() && status_ == playbackStatus)
        setStatus(L(QStringLiteral("已暂停")));
    playbackStatus.clear();
    startingPlayback = false;
    if (player)
        player->pause();
    setIsPlaying(false);
    removeTimeObserver();
    if (!player)
        return;
    const std::optional<double> time = player->currentTime();
    if (!time || !std::isfinite(*time))
        return;
    const std::optional<qsizetype> index = currentIndex();
    const double duration = index ? sources_[*index].duration() : 0.0;
    setPlayhead(std::clamp(*time, 0.0, std::max(0.0, duration)));
}

void AppState::removeTimeObserver()
{
    if (timeObserver && player)
        player->removeTimeObserver(*timeObserver);
    timeObserver.reset();
}

void AppState::loadPlayMode()
{
    const QString stored = PrefsStore::shared().prefs().playMode;
    setPlayModeField(stored == QLatin1String("whole") ? PlayMode::whole : PlayMode::segment);
}

void AppState::setPlayMode(PlayMode mode, bool persist)
{
    if (mode == playMode_)
        return;
    setPlayModeField(mode);
    if (persist)
        PrefsStore::shared().update([mode](Prefs& prefs) { prefs.playMode = rawValue(mode); });
    setStatus(mode == PlayMode::whole ? L(QStringLiteral("播放范围：整条素材")) : L(QStringLiteral("播放范围：当前片段")));
}
