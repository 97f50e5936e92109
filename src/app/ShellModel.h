#pragma once

#include "model/AppState.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <optional>

// The model as the application shell sees it: every call that the menus,
// the key and wheel handling, the drop area, the bootstrap and the delegate
// make into the one AppState, and the few values they read from it.
//
// The application uses AppStateShellModel, which forwards to AppState; tests
// of the shell put a recording fake in its place. The object is a child of
// the model it serves, so a QPointer to it is the shell's weak link to the
// model: once the model is gone every handler lets its events pass.
class ShellModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // ---- What the shell reads ----
    virtual double playhead() const = 0;
    // The current source's duration and frame rate; none without a source.
    virtual std::optional<double> currentDuration() const = 0;
    virtual std::optional<double> currentFps() const = 0;
    virtual bool isPlaying() const = 0;
    virtual AppState::PlayMode playMode() const = 0;
    virtual double timelinePaneH() const = 0;
    virtual double timelineZoom() const = 0;
    virtual double visibleDuration() const = 0;
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    virtual bool isResizingWindow() const = 0;

    // ---- Playback ----
    virtual void togglePlay() = 0;
    virtual void pause() = 0;
    virtual void shuttle(float direction) = 0;
    virtual void playOtherMode() = 0;
    virtual void loadPlayMode() = 0;
    virtual void setPlayMode(AppState::PlayMode mode, bool persist) = 0;

    // ---- Playhead and navigation ----
    virtual void setPlayhead(double seconds) = 0;
    virtual void jumpToPreviousCut() = 0;
    virtual void jumpToNextCut() = 0;
    virtual void stepFrames(int frames) = 0;
    virtual void nudgeFrames(int frames) = 0;
    virtual void jumpToKeyframe(int direction) = 0;
    virtual void moveSelection(int delta) = 0;

    // ---- Segment editing ----
    virtual void setInPoint(bool moveHead, double seconds) = 0;
    virtual void setOutPoint(bool moveHead, double seconds) = 0;
    virtual void splitAtPlayhead() = 0;
    virtual void deleteActiveSegment() = 0;
    virtual void activateSegment(int64_t index, bool movePlayhead) = 0;
    virtual void cancelEdgeDrag() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;

    // ---- Timeline viewport ----
    virtual void zoomIn() = 0;
    virtual void zoomOut() = 0;
    virtual void zoomToFit() = 0;
    virtual void zoomTimeline(double zoom) = 0;
    virtual void scrollTimeline(double deltaSeconds) = 0;

    // ---- Sources and projects ----
    virtual void openImportPanel() = 0;
    virtual void importURLs(const QList<QUrl>& urls) = 0;
    virtual void handleDrop(const QList<QUrl>& urls) = 0;
    virtual void openProject() = 0;
    virtual void saveProject() = 0;
    virtual void saveProjectAs() = 0;
    virtual void removeSelected() = 0;
    virtual void restoreOnLaunch() = 0;
    virtual void startAutosaveTimer(double intervalSeconds) = 0;
    virtual void autosave() = 0;

    // ---- Export ----
    virtual void exportCurrent() = 0;
    virtual void exportAll() = 0;

    // ---- Layout and appearance ----
    virtual void setTimelinePaneH(double height) = 0;
    virtual void setTrackHeights(double filmHeight, double waveHeight) = 0;
    virtual void setIsResizingWindow(bool resizing) = 0;
    virtual void installThemeObserver() = 0;

signals:
    // The undo and redo stacks became empty or non-empty (sent before the
    // model stores the new stack, with the state it is about to have).
    void undoAvailable(bool available);
    void redoAvailable(bool available);
};
