/*
 * Lets a test run shell code without a real model behind it. State flows in through the public
 * fields, which the const getters return without logging anything; commands flow out as text
 * appended to one list in call order, which take() hands over and empties. The two sides are not
 * joined: setPlayhead, for example, leaves playheadValue alone, so a test that needs the new state
 * assigns the field itself. setIsResizingWindow is the exception and changes its field as well as
 * the log.
 */
#pragma once

#include "app/ShellModel.h"
#include "support/QtPrinters.h"

#include <QStringList>

// A stand-in for the model that writes down every call the shell makes, as
// "name(arguments)", and answers queries from its public fields.
class RecordingShellModel final : public ShellModel {
public:
    // Oldest call first. Reading it directly leaves it filled, while take() empties it.
    QStringList calls;

    double playheadValue = 0;
    // This and fps start empty, so currentDuration() and currentFps() report no value until a test
    // assigns one.
    std::optional<double> duration;
    std::optional<double> fps;
    bool playing = false;
    AppState::PlayMode mode = AppState::PlayMode::segment;
    double paneHeight = 200;
    double zoom = 1;
    // Not derived from zoom: a test that wants the two to agree sets both.
    double visible = 10;
    bool undoable = false;
    bool redoable = false;
    bool resizing = false;

    // Takes the calls recorded so far.
    QStringList take()
    {
        // Copied before the clear, so a second take() straight after returns an empty list. A test
        // can thus drop the calls of its set-up and check only what follows.
        QStringList taken = calls;
        calls.clear();
        return taken;
    }

    double playhead() const override { return playheadValue; }
    std::optional<double> currentDuration() const override { return duration; }
    std::optional<double> currentFps() const override { return fps; }
    bool isPlaying() const override { return playing; }
    AppState::PlayMode playMode() const override { return mode; }
    double timelinePaneH() const override { return paneHeight; }
    double timelineZoom() const override { return zoom; }
    double visibleDuration() const override { return visible; }
    bool canUndo() const override { return undoable; }
    bool canRedo() const override { return redoable; }
    bool isResizingWindow() const override { return resizing; }

    void togglePlay() override { record("togglePlay"); }
    void pause() override { record("pause"); }
    void shuttle(float direction) override { record("shuttle", direction); }
    void playOtherMode() override { record("playOtherMode"); }
    void loadPlayMode() override { record("loadPlayMode"); }
    void setPlayMode(AppState::PlayMode value, bool persist) override
    {
        // Only the log changes; playMode() goes on answering whatever the test put in mode.
        calls.append(QStringLiteral("setPlayMode(%1,%2)").arg(AppState::rawValue(value), flag(persist)));
    }

    void setPlayhead(double seconds) override { record("setPlayhead", seconds); }
    void jumpToPreviousCut() override { record("jumpToPreviousCut"); }
    void jumpToNextCut() override { record("jumpToNextCut"); }
    // The int widens to double for record(), and whole numbers print without decimals: -1 gives
    // "stepFrames(-1)".
    void stepFrames(int frames) override { record("stepFrames", frames); }
    void nudgeFrames(int frames) override { record("nudgeFrames", frames); }
    void jumpToKeyframe(int direction) override { record("jumpToKeyframe", direction); }
    void moveSelection(int delta) override { record("moveSelection", delta); }

    void setInPoint(bool moveHead, double seconds) override
    {
        calls.append(QStringLiteral("setInPoint(%1,%2)").arg(flag(moveHead)).arg(seconds));
    }
    void setOutPoint(bool moveHead, double seconds) override
    {
        calls.append(QStringLiteral("setOutPoint(%1,%2)").arg(flag(moveHead)).arg(seconds));
    }
    void splitAtPlayhead() override { record("splitAtPlayhead"); }
    void deleteActiveSegment() override { record("deleteActiveSegment"); }
    void activateSegment(int64_t index, bool movePlayhead) override
    {
        // Formatted here as an integer, so a large index keeps all its digits, which record()
        // would round.
        calls.append(QStringLiteral("activateSegment(%1,%2)").arg(index).arg(flag(movePlayhead)));
    }
    void cancelEdgeDrag() override { record("cancelEdgeDrag"); }
    void undo() override { record("undo"); }
    void redo() override { record("redo"); }

    void zoomIn() override { record("zoomIn"); }
    void zoomOut() override { record("zoomOut"); }
    void zoomToFit() override { record("zoomToFit"); }
    void zoomTimeline(double value) override { record("zoomTimeline", value); }
    void scrollTimeline(double deltaSeconds) override { record("scrollTimeline", deltaSeconds); }

    void openImportPanel() override { record("openImportPanel"); }
    void importURLs(const QList<QUrl>& urls) override
    {
        // Local paths joined by '|', so /a.mp4 and /b.mov give "importURLs(/a.mp4|/b.mov)". A URL
        // that is not a local file contributes an empty string, and an empty list gives
        // "importURLs()".
        QStringList paths;
        for (const QUrl& url : urls)
            paths.append(url.toLocalFile());
        calls.append(QStringLiteral("importURLs(%1)").arg(paths.join(u'|')));
    }
    void handleDrop(const QList<QUrl>& urls) override
    {
        // Same format as importURLs under its own name, so a test can tell which of the two entry
        // points the shell used.
        QStringList paths;
        for (const QUrl& url : urls)
            paths.append(url.toLocalFile());
        calls.append(QStringLiteral("handleDrop(%1)").arg(paths.join(u'|')));
    }
    void openProject() override { record("openProject"); }
    void saveProject() override { record("saveProject"); }
    void saveProjectAs() override { record("saveProjectAs"); }
    void removeSelected() override { record("removeSelected"); }
    void restoreOnLaunch() override { record("restoreOnLaunch"); }
    void startAutosaveTimer(double intervalSeconds) override { record("startAutosaveTimer", intervalSeconds); }
    void autosave() override { record("autosave"); }

    void exportCurrent() override { record("exportCurrent"); }
    void exportAll() override { record("exportAll"); }

    void setTimelinePaneH(double height) override { record("setTimelinePaneH", height); }
    void setTrackHeights(double film, double wave) override
    {
        calls.append(QStringLiteral("setTrackHeights(%1,%2)").arg(film).arg(wave));
    }
    void setIsResizingWindow(bool value) override
    {
        // Stored so that isResizingWindow() answers with the new value at once, as code that sets
        // the flag and later reads it back expects.
        resizing = value;
        calls.append(QStringLiteral("setIsResizingWindow(%1)").arg(flag(value)));
    }
    void installThemeObserver() override { record("installThemeObserver"); }

private:
    static QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    void record(const char* name) { calls.append(QString::fromLatin1(name) + QStringLiteral("()")); }
    void record(const char* name, double value)
    {
        // arg() prints a double with six significant digits: 1.5 stays "1.5", but 1234.5678 is
        // logged as "1234.57". Expected strings must be written in that rounded form.
        calls.append(QStringLiteral("%1(%2)").arg(QString::fromLatin1(name)).arg(value));
    }
};
