/*
 * Builds each preview player from a source's path, frame rate, keyframes and starting volume.
 */
#include "ui/preview/PreviewPlayerFactory.h"

#include "player/MpvPlayer.h"

AppState::PlayerFactory previewPlayerFactory()
{
    return [](const SourceItem& item, double volume) -> std::shared_ptr<Player> {
        MpvPlayer::Source source;
        source.path = item.url().toStdString();
        const FrameRate rate = item.frameRate();
        source.frameRateNum = rate.num;
        source.frameRateDen = rate.den;
        // The closure holds its own grid, so the player can map times to picture starts after the
        // item is gone.
        source.pictureStart = [grid = item.frameGrid()](double seconds) { return grid.shownStart(seconds); };
        source.keyframes = item.info().syncSamples;
        return makeMpvPlayer(std::move(source), volume);
    };
}
