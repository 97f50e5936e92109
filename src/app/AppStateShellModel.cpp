/*
 * Adapts the application's one AppState to the ShellModel interface that the delegate and the
 * shortcuts work with. Calls go straight through to the model and answers are read from it each
 * time, so no copy here can go stale. A few methods do more than forward: they reorder arguments,
 * reduce a value to its sign, filter URLs or split one call in two. In the other direction,
 * changes of the undo and redo stacks are turned into plain availability signals.
 */
#include "app/AppStateShellModel.h"

// The state is also the QObject parent, so this object is deleted along with it. The bootstrap
// relies on that link, casting parent() back to AppState.
AppStateShellModel::AppStateShellModel(AppState& state) : ShellModel(&state), state_(state)
{
    // The answer comes from the list the signal carries, not from canUndo(), so it does not depend
    // on whether the model has already swapped its stack.
    connect(&state_, &AppState::undoStackWillChange, this,
            [this](const QList<AppState::UndoEntry>& next) { emit undoAvailable(!next.isEmpty()); });
    connect(&state_, &AppState::redoStackWillChange, this,
            [this](const QList<AppState::UndoEntry>& next) { emit redoAvailable(!next.isEmpty()); });
}

double AppStateShellModel::playhead() const
{
    return state_.playhead();
}

std::optional<double> AppStateShellModel::currentDuration() const
{
    // No current item gives an empty result, which callers can tell from a duration of zero.
    if (const std::optional<SourceItem> item = state_.currentItem())
        return item->duration();
    return std::nullopt;
}

std::optional<double> AppStateShellModel::currentFps() const
{
    if (const std::optional<SourceItem> item = state_.currentItem())
        return item->fps();
    return std::nullopt;
}

bool AppStateShellModel::isPlaying() const
{
    return state_.isPlaying();
}

AppState::PlayMode AppStateShellModel::playMode() const
{
    return state_.playMode();
}

// The wheel handler reads this together with the zoom and the visible duration to choose between
// zooming, panning and passing.
double AppStateShellModel::timelinePaneH() const
{
    return state_.timelinePaneH();
}

double AppStateShellModel::timelineZoom() const
{
    return state_.timelineZoom;
}

double AppStateShellModel::visibleDuration() const
{
    return state_.visibleDuration();
}

// The constructor emits no first value, so a listener that connects later has to ask here for the
// current state.
bool AppStateShellModel::canUndo() const
{
    return state_.canUndo();
}

bool AppStateShellModel::canRedo() const
{
    return state_.canRedo();
}

bool AppStateShellModel::isResizingWindow() const
{
    return state_.isResizingWindow();
}

// ---- Playback ----

void AppStateShellModel::togglePlay()
{
    state_.togglePlay();
}

void AppStateShellModel::pause()
{
    state_.pause();
}

void AppStateShellModel::shuttle(float direction)
{
    // Only the sign survives: -0.5 becomes -1 and 2.0 becomes 1. Zero counts as forward.
    state_.shuttle(direction < 0 ? -1 : 1);
}

void AppStateShellModel::playOtherMode()
{
    state_.playOtherMode();
}

void AppStateShellModel::loadPlayMode()
{
    state_.loadPlayMode();
}

void AppStateShellModel::setPlayMode(AppState::PlayMode mode, bool persist)
{
    // The start-up override in bootstrap passes false for `persist`; the flag goes to the model
    // unchanged.
    state_.setPlayMode(mode, persist);
}

// ---- Playhead and navigation ----

void AppStateShellModel::setPlayhead(double seconds)
{
    state_.setPlayhead(seconds);
}

void AppStateShellModel::jumpToPreviousCut()
{
    state_.jumpToPreviousCut();
}

void AppStateShellModel::jumpToNextCut()
{
    state_.jumpToNextCut();
}

void AppStateShellModel::stepFrames(int frames)
{
    state_.stepFrames(frames);
}

void AppStateShellModel::nudgeFrames(int frames)
{
    state_.nudgeFrames(frames);
}

void AppStateShellModel::jumpToKeyframe(int direction)
{
    state_.jumpToKeyframe(direction);
}

void AppStateShellModel::moveSelection(int delta)
{
    state_.moveSelection(delta);
}

// ---- Segment editing ----

void AppStateShellModel::setInPoint(bool moveHead, double seconds)
{
    // The model takes the time first and the flag second, the reverse of this signature. Bool and
    // double convert silently, so passing (true, 12.5) straight through would mean 1 second.
    state_.setInPoint(seconds, moveHead);
}

void AppStateShellModel::setOutPoint(bool moveHead, double seconds)
{
    // The arguments are swapped here for the same reason as in setInPoint.
    state_.setOutPoint(seconds, moveHead);
}

void AppStateShellModel::splitAtPlayhead()
{
    state_.splitAtPlayhead();
}

void AppStateShellModel::deleteActiveSegment()
{
    state_.deleteActiveSegment();
}

void AppStateShellModel::activateSegment(int64_t index, bool movePlayhead)
{
    state_.activateSegment(index, movePlayhead);
}

void AppStateShellModel::cancelEdgeDrag()
{
    state_.cancelEdgeDrag();
}

void AppStateShellModel::undo()
{
    state_.undo();
}

void AppStateShellModel::redo()
{
    state_.redo();
}

// ---- Timeline viewport ----

void AppStateShellModel::zoomIn()
{
    state_.zoomIn();
}

void AppStateShellModel::zoomOut()
{
    state_.zoomOut();
}

void AppStateShellModel::zoomToFit()
{
    state_.zoomToFit();
}

void AppStateShellModel::zoomTimeline(double zoom)
{
    state_.zoomTimeline(zoom);
}

void AppStateShellModel::scrollTimeline(double deltaSeconds)
{
    state_.scrollTimeline(deltaSeconds);
}

// ---- Sources and projects ----

void AppStateShellModel::openImportPanel()
{
    state_.openImportPanel();
}

void AppStateShellModel::importURLs(const QList<QUrl>& urls)
{
    // The model imports local files and folders; other URLs name nothing here.
    QStringList paths;
    // Order is kept. A local /a.mov next to a web address gives just /a.mov, and a list without
    // local files still reaches the model as an empty one.
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    state_.importURLs(paths);
}

void AppStateShellModel::handleDrop(const QList<QUrl>& urls)
{
    // Dropped URLs go on unfiltered, unlike those in importURLs, so the model sees remote ones
    // too.
    state_.handleDrop(urls);
}

void AppStateShellModel::openProject()
{
    state_.openProject();
}

void AppStateShellModel::saveProject()
{
    state_.saveProject();
}

void AppStateShellModel::saveProjectAs()
{
    state_.saveProjectAs();
}

void AppStateShellModel::removeSelected()
{
    state_.removeSelected();
}

void AppStateShellModel::restoreOnLaunch()
{
    state_.restoreOnLaunch();
}

void AppStateShellModel::startAutosaveTimer(double intervalSeconds)
{
    state_.startAutosaveTimer(intervalSeconds);
}

void AppStateShellModel::autosave()
{
    // The delegate calls this directly as the process ends, apart from the timer started above.
    state_.autosave();
}

// ---- Export ----

void AppStateShellModel::exportCurrent()
{
    state_.exportCurrent();
}

void AppStateShellModel::exportAll()
{
    state_.exportAll();
}

// ---- Layout and appearance ----

void AppStateShellModel::setTimelinePaneH(double height)
{
    state_.setTimelinePaneH(height);
}

void AppStateShellModel::setTrackHeights(double filmHeight, double waveHeight)
{
    // One call becomes two, film first, so in between the model holds the new film height with the
    // old wave height.
    state_.setFilmTrackH(filmHeight);
    state_.setWaveTrackH(waveHeight);
}

void AppStateShellModel::setIsResizingWindow(bool resizing)
{
    // The delegate sends true at the first resize of a burst and false once the resizes have
    // settled.
    state_.setIsResizingWindow(resizing);
}

void AppStateShellModel::installThemeObserver()
{
    state_.installThemeObserver();
}
