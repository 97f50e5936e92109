/*
 * Adapts the ShellModel interface to AppState, so a caller such as ContentView can hold a plain
 * ShellModel pointer and still reach the state through virtual calls. Queries and commands go
 * through the same reference, and the class declares no other data, so it has no copy of the state
 * to keep in step.
 */
#pragma once

#include "app/ShellModel.h"

// The shell's calls forwarded to the one AppState. It is made a child of the
// model, so it goes away with it.
class AppStateShellModel final : public ShellModel {
    Q_OBJECT

public:
    explicit AppStateShellModel(AppState& state);

    // The const covers only this object: state_ is a reference, so the compiler would still let
    // these queries change the AppState.
    double playhead() const override;
    // An empty optional is distinct from 0.0, so test it before doing arithmetic.
    std::optional<double> currentDuration() const override;
    std::optional<double> currentFps() const override;
    bool isPlaying() const override;
    AppState::PlayMode playMode() const override;
    double timelinePaneH() const override;
    double timelineZoom() const override;
    double visibleDuration() const override;
    bool canUndo() const override;
    bool canRedo() const override;
    bool isResizingWindow() const override;

    void togglePlay() override;
    void pause() override;
    void shuttle(float direction) override;
    void playOtherMode() override;
    void loadPlayMode() override;
    void setPlayMode(AppState::PlayMode mode, bool persist) override;

    void setPlayhead(double seconds) override;
    void jumpToPreviousCut() override;
    void jumpToNextCut() override;
    void stepFrames(int frames) override;
    void nudgeFrames(int frames) override;
    void jumpToKeyframe(int direction) override;
    void moveSelection(int delta) override;

    void setInPoint(bool moveHead, double seconds) override;
    void setOutPoint(bool moveHead, double seconds) override;
    void splitAtPlayhead() override;
    void deleteActiveSegment() override;
    void activateSegment(int64_t index, bool movePlayhead) override;
    void cancelEdgeDrag() override;
    void undo() override;
    void redo() override;

    void zoomIn() override;
    void zoomOut() override;
    void zoomToFit() override;
    void zoomTimeline(double zoom) override;
    void scrollTimeline(double deltaSeconds) override;

    void openImportPanel() override;
    void importURLs(const QList<QUrl>& urls) override;
    // ContentView passes a non-empty list of local URLs: two files dragged with one web link
    // arrive as two entries.
    void handleDrop(const QList<QUrl>& urls) override;
    void openProject() override;
    void saveProject() override;
    void saveProjectAs() override;
    void removeSelected() override;
    void restoreOnLaunch() override;
    void startAutosaveTimer(double intervalSeconds) override;
    void autosave() override;

    void exportCurrent() override;
    void exportAll() override;

    void setTimelinePaneH(double height) override;
    void setTrackHeights(double filmHeight, double waveHeight) override;
    void setIsResizingWindow(bool resizing) override;
    void installThemeObserver() override;

private:
    // Qt deletes children in the parent's QObject destructor, after the AppState part is gone, so
    // teardown here must not use this reference.
    AppState& state_;
};
