#include "model/AppState.h"

#include "store/Loc.h"
#include "store/PrefsStore.h"

#include <algorithm>
#include <cmath>

void AppState::pause()
{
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
