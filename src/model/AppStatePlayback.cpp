#include "model/AppState.h"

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
