#pragma once

#include "model/ExportEngine.h"
#include "model/ExportJob.h"
#include "model/ExportPreflight.h"
#include "model/ImportExpansion.h"
#include "model/MarqueeController.h"
#include "model/ModelRecords.h"
#include "model/ProjectDisk.h"
#include "model/ProjectFile.h"
#include "model/SourceVisuals.h"
#include "model/ZoomTick.h"
#include "player/Player.h"
#include "system/Scheduler.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QSet>
#include <QThreadPool>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <limits>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

class ProjectDialogs;

// The one observable model of the program: the source list, selection and
// current source, status line, timeline viewport, panel sizes, undo history,
// export counters and the player's bookkeeping. It lives on the main thread;
// work that leaves it comes back there before it touches a field.
//
// Published fields are read through a getter and written through a setter
// that sends objectWillChange() and the field's own <field>WillChange(new
// value) before it stores the value, also when the value does not change.
// Plain fields are public members and notify nobody; the timeline learns of
// viewport changes through zoomTick(). The playhead lives in PlayheadStore.
//
// The implementation is split by topic: AppState.cpp (construction,
// observers, layout reset), AppStateSelection.cpp, AppStateViewport.cpp,
// AppStateCuts.cpp, AppStateSegments.cpp, AppStateSources.cpp,
// AppStatePanels.cpp, AppStatePlayback.cpp, AppStateVisuals.cpp,
// AppStateEditing.cpp, AppStateUndo.cpp, AppStateImport.cpp,
// AppStateProject.cpp, AppStateExport.cpp (planning, pre-export check) and
// AppStateExportRun.cpp (runner, jobs, completions, cancel).
class Loc;
class PrefsStore;
class UserDefaults;
class QThreadPool;

class AppState : public QObject {
    Q_OBJECT
    // First, so that the debouncers and the throttle below can use it.
    Scheduler& scheduler_;

public:
    enum class PlayMode { whole, segment };
    static std::optional<PlayMode> playModeFromRaw(const QString& raw);
    static QString rawValue(PlayMode mode);

    // Every source's segments and active index before an edit.
    struct UndoItem {
        QUuid sourceID;
        QList<Segment> segments;
        int64_t activeIndex = 0;
        bool operator==(const UndoItem&) const = default;
    };
    struct UndoEntry {
        QList<UndoItem> items;
        QString label;
        bool operator==(const UndoEntry&) const = default;
    };
    struct PlaySegment {
        QUuid sourceID;
        int64_t index = 0;
        bool operator==(const PlaySegment&) const = default;
    };

    // The application passes Scheduler::main(); tests pass a ManualScheduler.
    explicit AppState(Scheduler& scheduler = Scheduler::main(), QObject* parent = nullptr);
    ~AppState() override;

    Scheduler& scheduler() const { return scheduler_; }
    MarqueeController& marquee() const { return *marquee_; }
    ZoomTick& zoomTick() const { return *zoomTick_; }

    // ---- Construction, observers, layout reset (AppState.cpp) ----
    void installThemeObserver();
    void applyPrefsLayout();

    // ---- Running work: an import and an export batch are told apart, and
    // isBusy() publishes "either is running" for the views.
    bool isImporting() const { return runningImports_ > 0; }
    bool isExporting() const { return exportRunning_; }
    // Imports may overlap; busy stays set until the last one has ended.
    void beginImport();
    void endImport();
    void setExportRunning(bool running);

    // ---- Selection, current source and playhead (AppStateSelection.cpp) ----
    std::optional<SourceItem> currentItem() const;
    QList<SourceItem> selectedItems() const;
    void select(QUuid id, bool command, bool shift, QList<QUuid> visibleOrder);
    void handleMarqueeSelect(QSet<QUuid> covered, std::optional<QUuid> firstHit);
    void handleMarqueeCommit(QSet<QUuid> covered, std::optional<QUuid> firstHit);
    double playhead() const;
    void setPlayhead(double t);
    double snapToFrame(double t) const;
    void followPlayhead();
    double oneFrame() const;

    // ---- Timeline viewport and zoom (AppStateViewport.cpp) ----
    std::optional<qsizetype> currentIndex() const;
    double visibleDuration() const;
    double maxZoom() const;
    double sliderPosition(double zoom) const;
    double zoomForSliderPosition(double position) const;
    void zoomTimeline(double zoom, std::optional<double> anchor = std::nullopt);
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    void applyZoomSlider(double position);
    void setZoom(double zoom, double start);
    void setTimelineStart(double start);
    void scrollTimeline(double deltaSeconds);
    void beginTimelineScroll();
    void endTimelineScroll();

    // ---- Cut navigation (AppStateCuts.cpp) ----
    QList<double> cutBoundaries() const;
    void jumpToNextCut();
    void jumpToPreviousCut();

    // ---- Segment normalisation and clean-up (AppStateSegments.cpp) ----
    void sanitizeSegments();
    void cleanSegments(qsizetype index);

    // ---- Segment editing of the current source (AppStateEditing.cpp) ----
    // Each does nothing without a current source or with an index outside
    // its segment list.
    struct EdgeRange {
        double lo = 0;
        double hi = 0;
        bool operator==(const EdgeRange&) const = default;
    };
    void activateSegment(int64_t index, bool movePlayhead);
    void splitAtPlayhead();
    void splitSegmentAt(int64_t index, double time);
    void deleteActiveSegment();
    void deleteSegmentAt(int64_t index);
    void deleteOtherSegments(int64_t index);
    // Where the edge may go, on the frame grid; callers do nothing when lo > hi.
    std::optional<EdgeRange> edgeRange(int64_t idx, bool isIn) const;
    // One drag event of a handle: the live value, published in EdgeDragStore.
    std::optional<double> updateEdgeDrag(int64_t idx, bool isIn, double time, double playheadSnap,
                                         double frameSnap);
    void commitEdgeDrag();
    void cancelEdgeDrag();
    void applyEdgeEdit(int64_t idx, bool isIn, double time, double playheadSnap);
    // An In (or Out) about to be written into segment idx of the current
    // source, held between the previous segment's Out and the next
    // segment's In, so that a point set at the playhead never makes
    // segments overlap or change order. Value unchanged when idx is outside.
    double clampEdgeToNeighbours(int64_t idx, bool isIn, double value) const;
    // In (or Out) of the current source's active segment at the keyframe
    // nearest t, on the frame grid, kept a frame clear of the other edge and
    // inside its neighbours; one undo step each. Nothing is saved at once:
    // the autosave timer and the quit-time save write it.
    void setInPoint(double t, bool movePlayhead = true);
    void setOutPoint(double t, bool movePlayhead = true);

    // ---- Undo and redo of segment edits (AppStateUndo.cpp) ----
    // Called before an edit changes anything; label is the Chinese text.
    void pushUndo(const QString& label, bool coalesce);
    QList<UndoItem> snapshotSegments() const;
    void restoreSegments(QList<UndoItem> items);
    bool canUndo() const { return !undoStack_.isEmpty(); }
    bool canRedo() const { return !redoStack_.isEmpty(); }
    void undo();
    void redo();
    static constexpr qsizetype undoLimit = 60;
    static constexpr double undoCoalesceSeconds = 1.0;

    // ---- Source navigation, removal and clearing (AppStateSources.cpp) ----
    // Ids of the sources the sidebar shows, in its order, under query().
    QList<QUuid> visibleSourceIDs() const;
    void moveSelection(int delta);
    void selectAll();
    // Entries that change the lists take ids and items by value: a caller's
    // reference into a list (sources().front().id()) dies with the list it replaces.
    void removeSource(QUuid id);
    void removeSelected();
    void clearSources();
    void releasePlayer();
    // The language service's part: its messages go to the status line, and
    // a switch of the interface language, whose relaunch would end a running
    // export batch, is refused as removing and clearing are.
    void watchLanguageSwitches(Loc& loc);
    // A settings file that could not be read and was copied aside before a
    // new one replaced it is said in the status line, with the copy's path,
    // and so, once, is a settings folder where nothing can be saved.
    void watchSettingsFile(UserDefaults& defaults);
    // A preferences record that read only in part, copied aside before the
    // first new record replaced it, is said in the status line.
    void watchPrefsRecord(PrefsStore& prefs);
    // A notice about the program's own files (settings, data folder) in the
    // status line. A status that follows by itself does not wipe it: a
    // project open under way, or one started while the notice still shows,
    // says it ahead of its summary, and a second notice goes beside the first.
    void showNotice(const QString& notice);

    // ---- Panel sizes (AppStatePanels.cpp) ----
    void scheduleWidthSave(bool isSidebar, double width);
    // Writes a width still waiting for its save at once (at quit).
    void flushWidthSave();

    // ---- Player and seeking (AppStatePlayback.cpp) ----
    // The player of the current source, made on first use; none without one.
    std::shared_ptr<Player> ensurePlayer();
    // Seeks that follow the playhead while paused: at most one tolerant seek
    // in flight, newer requests collapse into the newest target.
    void requestSeek(double t);
    void servicePendingSeek();
    void seekFinished();
    // The end of a fast scrub: an exact seek follows when the last one was not.
    void endFastScrub();
    // A fast scrub at rest: the same, while it goes on (scrubSettleWork).
    void settleFastScrub();
    // The player shows the frame of the last seek's target, or has no time
    // to tell otherwise.
    bool landedOnTarget() const;
    void installTimeObserver();
    void timeObserverTick(double seconds);
    void startPlayback(PlayMode mode);
    std::optional<int64_t> playbackSegmentIndex(const SourceItem& item) const;
    void togglePlay();
    void play();
    void playOtherMode();
    // The player could not open, decode or reverse the movie: playback stops
    // and the status line says why.
    void playerFailed(Player::Failure failure, const QString& detail);
    void pause();
    void removeTimeObserver();
    // Launch: the stored play mode ("whole", anything else the segment mode).
    void loadPlayMode();
    // Nothing when unchanged; otherwise sets it, saves it when asked, and
    // reports the new range in the status line.
    void setPlayMode(PlayMode mode, bool persist);

    // ---- Transport commands (AppStateTransport.cpp) ----
    // J and L: plays the chosen segment backward or forward; a repeat in the
    // same direction doubles the rate up to 4.
    void shuttle(int direction);
    // Pauses, moves the playhead by whole frames and sends an exact seek at
    // most every 0.25 s, plus one 0.12 s after the last step.
    void stepFrames(int delta);
    void scheduleStepSeek();
    void seekForStep();
    void nudgeFrames(int frames);
    void jumpToKeyframe(int direction);
    void stopToIn();
    // Makes the next or previous segment of the current source active (wraps).
    void jumpSegment(int delta);
    // Clamped to 0...1; below 0.001 counts as muted.
    void setVolume(double value);
    void toggleMute();
    // Calls fullScreenToggle, which the application sets: the model knows
    // no windows.
    void toggleFullScreen();
    std::function<void()> fullScreenToggle;
    // Writes the exact frame at the playhead as a PNG file into the Desktop
    // folder (the home folder's own made when missing; one set elsewhere
    // that is gone is not), named after the source and the timecode;
    // an existing file keeps its name and the new one gets "-2", "-3", ...
    void saveFrameAsPNG();
    // The worker-thread part: decodes, encodes and writes; the written file
    // name, or none on failure (`failure`, when given, then gets the status
    // that says why, when there is more to say than that it failed).
    static std::optional<QString> writeFramePNG(const QString& sourcePath, const FrameGrid& grid, double t,
                                                const QString& folder, const QString& fileName,
                                                QString* failure = nullptr);
    // Timeline scrubbing: pauses, switches the seeks to fast ones and moves
    // the playhead, clamped to the clip.
    void scrub(double t);
    void scrubIfFollowing(double t);
    // One live step of an In or Out handle drag; the playhead follows it
    // when the preference asks.
    void dragEdgeAndFollow(int64_t idx, bool isIn, double t, double playheadSnap, double frameSnap);

    // ---- Source visuals (AppStateVisuals.cpp) ----
    // Each starts work off the main thread and returns at once; results come
    // back to the main thread and land on the source with the same id.
    void loadCover(qsizetype index);
    void loadVisualsIfNeeded(QUuid id);
    void scheduleVisuals(QUuid id);
    void loadVisuals(qsizetype index);
    void prefetchFilmStrip(qsizetype index);
    // The current source has just become current: its film strip and
    // waveform load (debounced) when it has none, else they count as the
    // ones used last.
    void visualsForCurrent();
    // The serial queue all covers are made on, one at a time, in the order
    // asked for ("tarnell.covers"); created on first use, kept for the process.
    static QThreadPool& coverQueue();

    // ---- Import pipeline (AppStateImport.cpp) ----
    // Project key (standardized path) to the (In, Out) pairs in seconds that
    // a reopened project hands to its import.
    using RestoreMap = QHash<QString, QList<std::pair<double, double>>>;
    struct ProbedFile {
        QString path;
        MediaInfo info;
    };
    // A drop on the window: the local files and folders among the URLs.
    void handleDrop(const QList<QUrl>& urls);
    // Asks the dialogs for files and folders; only a choice imports.
    void openImportPanel();
    // Starts a run and returns at once; the merge ends it on the main thread
    // and emits importFinished().
    void importURLs(const QStringList& paths, const RestoreMap& restore = {});
    // A reopened project (a non-empty restore map) keeps its own order.
    static importexpansion::Expansion expandImportURLs(const QStringList& paths, bool keepGivenOrder = false);
    void startImport(const QStringList& files, int skipped, const RestoreMap& restore, double startSeconds,
                     int undecodable = 0);
    // Blocking: a worker thread's part.
    static QList<ProbedFile> probeFiles(const QStringList& files);
    // One probed file as the merge takes it, made on the worker with the
    // probe: the new source, ready but for a duplicate check, and its key.
    struct ImportCandidate {
        QString key;                    // projectKey() of the path
        std::optional<FileIdentity> identity; // for the duplicate check, with the key
        std::optional<SourceItem> item; // none when the codec cannot pass through
        std::string codecName;
    };
    // Blocking: probeFiles() and the candidates made of its results.
    static QList<ImportCandidate> prepareImport(const QStringList& files);
    void mergeImported(QList<ImportCandidate> candidates, const RestoreMap& restore, int skipped,
                       double startSeconds, int undecodable = 0);
    // True when a listed source restored from `restore` has other segments
    // than the project gave it.
    bool restoreFittedSegments(const RestoreMap& restore) const;

    // ---- Projects, autosave and the data folder (AppStateProject.cpp) ----
    static constexpr double defaultAutosaveInterval = 12.0;
    static QString dataFolder();
    static QString autosaveURL();
    // The standardized path by which a project entry finds its source.
    static QString projectKey(const QString& path);
    // The entry written for a source whose projectKey() is `key`.
    static ProjectFile::Entry projectEntry(const SourceItem& item, const QString& key);
    ProjectFile makeProjectFile() const;
    // Writes atomically; a failure shows in the status line and answers false.
    bool writeProject(const QString& path);
    void saveProject();
    void saveProjectAs();
    void openProject();
    // Opens a project file into the list; one that does not read changes
    // nothing and says why in the status line.
    void loadProject(const QString& path);
    // Saves to the open project, else the autosave file; never an empty list.
    // False only when a write was tried and failed (the status line says why);
    // changes that went into the autosave file because the project file is
    // gone count as saved.
    bool autosave();
    // An edit's save, then the edit's own words in the status line followed
    // by what the save had to say (a copy kept aside, the changes gone into
    // the autosave file, a failure), which the edit's words would otherwise hide.
    void autosaveAndSay(const QString& done);
    // The file that holds the project as last saved: the project file, or
    // the autosave file while that one is gone (its folder or drive too).
    QString savedProjectFile() const;
    // The same save for the timer and the edge-edit debounce: the document is
    // made here, then encoded, written and flushed on the save thread, so a
    // long project never holds the window up. Saves run one at a time, in
    // order; a queued one that a newer one follows is skipped.
    void autosaveInBackground();
    // Returns once every save handed to the save thread is on disk.
    void waitForSaves();
    // The edge-edit save: once, 1 s after the last request.
    void scheduleAutosave();
    // The repeating save. (The application's delegate saves once more when
    // the application quits.)
    void startAutosaveTimer(double intervalSeconds = defaultAutosaveInterval);
    // The data folder could not be had for this instance (another one may
    // use it, or it cannot be used at all): from now on nothing is written
    // into its autosave file. Autosaves aimed at it are skipped; Save aimed
    // at it fails with `reason` in the status line. Files the user saved or
    // opened elsewhere are saved as before.
    void refuseAutosaveFile(const QString& reason);
    bool autosaveFileRefused() const { return autosaveFileRefusal_.has_value(); }
    // Launch, when the preference asks and the list is empty: the project
    // the user last worked in (saved as, opened or restored), from its own
    // file while that reads, else the autosave file; saves go on into it.
    void restoreOnLaunch();
    // The development test-view script (window size, zoom, view start), run
    // right after the launch restore loaded its project, or 1.6 s after it
    // imported the development test clip. The shell installs it, since it
    // acts on windows; the model only says when.
    void setTestViewScript(std::function<void()> script) { testViewScript_ = std::move(script); }
    // Not owned; the window sets its file dialogs, tests set answers.
    void setDialogs(ProjectDialogs* dialogs);

    // ---- Export planning and the pre-export check (AppStateExport.cpp) ----
    void exportCurrent();
    void exportAll();
    void exportSelected();
    // The one start of every batch: plans, checks and hands the jobs to the runner.
    void exportItems(QList<SourceItem> chosen);
    // The rename policy; nothing when -2 ... -999 are all taken.
    static std::optional<QString> uniqueOutputURL(const QString& url);
    static std::optional<QString> uniqueOutputURL(const QString& url, const std::function<bool(const QString&)>& isTaken);
    static bool isSameFile(const QString& first, const QString& second);
    std::optional<QString> preflightExport(const QList<Job>& jobs) const;

    // ---- Export runner and jobs (AppStateExportRun.cpp) ----
    // Only while an export batch runs: stops it at once.
    void cancelExport();
    // The short text a failed job shows; `output` names the job's file.
    static QString exportErrorText(const std::exception& error, const QString& source, const QString& output);

    // The engine and file-system calls of an export; tests replace members.
    ExportEngine exportEngine;
    exportpreflight::FileSystem exportFileSystem;

    // ---- Published fields ----
    PlayMode playMode() const { return playMode_; }
    void setPlayModeField(PlayMode value) { publish(playMode_, value, &AppState::playModeWillChange); }
    const QList<SourceItem>& sources() const { return sources_; }
    void setSources(const QList<SourceItem>& value) { publish(sources_, value, &AppState::sourcesWillChange); }
    // Changes the list in place and publishes the result as one assignment.
    template <typename Change>
    void updateSources(Change&& change)
    {
        QList<SourceItem> next = sources_;
        change(next);
        setSources(next);
    }
    const QSet<QUuid>& selection() const { return selection_; }
    void setSelection(const QSet<QUuid>& value) { publish(selection_, value, &AppState::selectionWillChange); }
    const std::optional<QUuid>& primaryID() const { return primaryID_; }
    void setPrimaryID(const std::optional<QUuid>& value) { publish(primaryID_, value, &AppState::primaryIDWillChange); }
    const QString& status() const { return status_; }
    void setStatus(const QString& value) { publish(status_, value, &AppState::statusWillChange); }
    double volume() const { return volume_; }
    // The plain field; setVolume() is the command that also mutes.
    void setVolumeField(double value) { publish(volume_, value, &AppState::volumeWillChange); }
    bool isMuted() const { return isMuted_; }
    void setIsMuted(bool value) { publish(isMuted_, value, &AppState::isMutedWillChange); }
    bool isScrubbingPreview() const { return isScrubbingPreview_; }
    void setIsScrubbingPreview(bool value) { publish(isScrubbingPreview_, value, &AppState::isScrubbingPreviewWillChange); }
    // An import or an export batch is running; written through beginImport(),
    // endImport() and setExportRunning().
    bool isBusy() const { return isBusy_; }
    const QString& lastReport() const { return lastReport_; }
    void setLastReport(const QString& value) { publish(lastReport_, value, &AppState::lastReportWillChange); }
    const std::optional<QString>& projectURL() const { return projectURL_; }
    void setProjectURL(const std::optional<QString>& value) { publish(projectURL_, value, &AppState::projectURLWillChange); }
    const QList<ExportRecord>& recentExports() const { return recentExports_; }
    void setRecentExports(const QList<ExportRecord>& value) { publish(recentExports_, value, &AppState::recentExportsWillChange); }
    const QList<UndoEntry>& undoStack() const { return undoStack_; }
    void setUndoStack(const QList<UndoEntry>& value) { publish(undoStack_, value, &AppState::undoStackWillChange); }
    const QList<UndoEntry>& redoStack() const { return redoStack_; }
    void setRedoStack(const QList<UndoEntry>& value) { publish(redoStack_, value, &AppState::redoStackWillChange); }
    const QString& query() const { return query_; }
    void setQuery(const QString& value) { publish(query_, value, &AppState::queryWillChange); }
    bool isDropTargeted() const { return isDropTargeted_; }
    void setIsDropTargeted(bool value) { publish(isDropTargeted_, value, &AppState::isDropTargetedWillChange); }
    bool isPlaying() const { return isPlaying_; }
    void setIsPlaying(bool value) { publish(isPlaying_, value, &AppState::isPlayingWillChange); }
    int64_t hoveredHandle() const { return hoveredHandle_; }
    void setHoveredHandle(int64_t value) { publish(hoveredHandle_, value, &AppState::hoveredHandleWillChange); }
    const std::optional<EdgeKey>& hoveredEdge() const { return hoveredEdge_; }
    void setHoveredEdge(const std::optional<EdgeKey>& value) { publish(hoveredEdge_, value, &AppState::hoveredEdgeWillChange); }
    double sidebarWidth() const { return sidebarWidth_; }
    void setSidebarWidth(double value) { publish(sidebarWidth_, value, &AppState::sidebarWidthWillChange); }
    double inspectorWidth() const { return inspectorWidth_; }
    void setInspectorWidth(double value) { publish(inspectorWidth_, value, &AppState::inspectorWidthWillChange); }
    bool hoveringSidebarEdge() const { return hoveringSidebarEdge_; }
    void setHoveringSidebarEdge(bool value) { publish(hoveringSidebarEdge_, value, &AppState::hoveringSidebarEdgeWillChange); }
    bool hoveringInspectorEdge() const { return hoveringInspectorEdge_; }
    void setHoveringInspectorEdge(bool value) { publish(hoveringInspectorEdge_, value, &AppState::hoveringInspectorEdgeWillChange); }
    double timelinePaneH() const { return timelinePaneH_; }
    void setTimelinePaneH(double value) { publish(timelinePaneH_, value, &AppState::timelinePaneHWillChange); }
    double filmTrackH() const { return filmTrackH_; }
    void setFilmTrackH(double value) { publish(filmTrackH_, value, &AppState::filmTrackHWillChange); }
    double waveTrackH() const { return waveTrackH_; }
    void setWaveTrackH(double value) { publish(waveTrackH_, value, &AppState::waveTrackHWillChange); }
    bool isScrollingTimeline() const { return isScrollingTimeline_; }
    void setIsScrollingTimeline(bool value) { publish(isScrollingTimeline_, value, &AppState::isScrollingTimelineWillChange); }
    bool isResizingWindow() const { return isResizingWindow_; }
    void setIsResizingWindow(bool value) { publish(isResizingWindow_, value, &AppState::isResizingWindowWillChange); }
    double listOffset() const { return listOffset_; }
    void setListOffset(double value) { publish(listOffset_, value, &AppState::listOffsetWillChange); }
    double listContentHeight() const { return listContentHeight_; }
    void setListContentHeight(double value) { publish(listContentHeight_, value, &AppState::listContentHeightWillChange); }
    const std::optional<QString>& exportProblem() const { return exportProblem_; }
    void setExportProblem(const std::optional<QString>& value) { publish(exportProblem_, value, &AppState::exportProblemWillChange); }
    int64_t exportDone() const { return exportDone_; }
    void setExportDone(int64_t value) { publish(exportDone_, value, &AppState::exportDoneWillChange); }
    int64_t exportTotal() const { return exportTotal_; }
    void setExportTotal(int64_t value) { publish(exportTotal_, value, &AppState::exportTotalWillChange); }

    // ---- Plain fields ----
    // The source made current by the running rubber-band drag.
    std::optional<QUuid> marqueeAnchor;
    std::shared_ptr<Player> player;
    // Makes the player of a source. The application installs the preview's
    // libmpv player (previewPlayerFactory); tests put a fake player here.
    // Without one the model plays nothing and the preview shows still frames.
    using PlayerFactory = std::function<std::shared_ptr<Player>(const SourceItem& item, double volume)>;
    PlayerFactory makePlayer;
    // The current player cannot open or decode its movie; cleared with it.
    bool playerBroken = false;
    // Raised by every player release, so views attached to a player let go.
    int64_t scrubGeneration = 0;
    std::optional<double> pendingSeek;
    bool scrubFast = false;
    bool seeking = false;
    double lastSeekTarget = -1;
    // The last seek sent had a tolerance: once the requests come to rest the
    // picture may be a nearby keyframe's, and an exact seek follows.
    bool lastSeekTolerant = false;
    // The player reported the last tolerant seek as interrupted.
    bool lastSeekInterrupted = false;
    // Raised by every player release: a seek completion of an earlier player
    // finds it changed and leaves the seek state of the new one alone.
    uint64_t playerGeneration = 0;
    std::optional<Player::ObserverToken> timeObserver;
    // One-shot text that takes the place of the next import summary's first clause.
    QString pendingStatusSuffix;
    // Entries of the open project that are not in the list: media not found
    // (an unplugged disk), not readable or refused by the import, elements of
    // the file that could not be read at all, and entries still waiting for
    // the project's own import. Each is written back unchanged, at its place
    // in the project's order, with every save until it is merged, the list is
    // cleared or another project is opened.
    struct KeptProjectEntry {
        qsizetype position = 0; // index in the opened project's "sources"
        ProjectFile::Entry entry;
        bool pending = false;   // handed to the project's import, not merged yet
    };
    std::vector<KeptProjectEntry> keptProjectEntries;
    // The key of each entry of the opened project, in file order (empty for
    // an element that could not be read).
    QStringList projectEntryKeys;
    // Where each key first stands in that order, made once when it is opened.
    QHash<QString, qsizetype> projectFirstPositions;
    // Members of the opened project that this program does not know, written
    // back as read: the file's own with every save of that project, each
    // entry's (by key) with its source while it is listed or kept.
    std::map<std::string, std::string> projectOtherKeys;
    QHash<QString, std::map<std::string, std::string>> projectEntryOtherKeys;
    // Entries of the opening project already known to be missing; the
    // project's merge adds those it could not import.
    qsizetype pendingProjectMissing = 0;
    // Entries of the opening project that named a file listed before them
    // (the same path, or a link to it): dropped, and said so by the merge.
    qsizetype pendingProjectDuplicates = 0;
    // Said with the summary of the opening project: after it, that its file
    // was read only in part or is of a newer version (replaced by where the
    // file went when the open's own save sets it aside); before it, the
    // notices (showNotice) that it would otherwise take the place of.
    QString pendingReadNote;
    QString pendingNotices;
    // The notice the status line shows (showNotice), until another status
    // takes its place; empty when none does.
    QString shownNotice_;
    QString noticeStillShown() const;
    // What the last project write did with the file at its target: the copy
    // it kept aside, or that it left the file alone and where the changes went.
    QString lastSetAsideNote;
    // What the status line says when the last write found the project file
    // gone and put the changes into the autosave file; empty otherwise.
    QString lastMissingNote;
    // The project file (clean absolute path) whose changes the autosave file
    // holds since it was found gone, said once; none while saves reach it.
    std::optional<QString> changesInAutosaveFor_;
    // The project files this launch read and wrote, as it last saw them;
    // shared with the save thread, which checks and updates it at each write.
    std::shared_ptr<projectdisk::KnownFiles> knownProjectFiles = std::make_shared<projectdisk::KnownFiles>();
    // Tests fail or end a project write at a chosen moment with it.
    atomicfile::WriteOptions projectWriteOptions;
    // A write of the project aimed at `path`; `chosenByUser`: Save As.
    projectdisk::Request projectWriteRequest(const QString& path, bool chosenByUser) const;
    // Writes the project for the request and applies what the write did;
    // where the document went, none when it failed (the status line says why).
    std::optional<QString> writeProjectFor(const projectdisk::Request& request);
    // Applies a write's outcome on the main thread: the notes, the failure
    // status, and the project in use when the changes went to another file.
    // True when the document was written.
    bool finishProjectWrite(const projectdisk::Request& request, const projectdisk::Outcome& outcome);
    // Loads a project file into the model; the reason when it does not read
    // (the model then is as it was). `headline`, when given, heads the open's
    // summary in place of "已打开项目 · " and the file's name: for a launch
    // restore that fell back to the autosave file, why the last project did
    // not open. `briefReason`, when given, gets the reason in a few words.
    // `projectFile`, when given, is the project it becomes, which `path`
    // holds the latest changes of: saves go there from now on.
    std::optional<std::string> openProjectFile(const QString& path, const QString& headline,
                                               QString* briefReason = nullptr, const QString& projectFile = {});
    // Makes `path` the project the next launch restores (the autosave file
    // when it is that one). Called for each save target and each opened
    // project; the record is written only when it changes.
    void recordLastProject(const QString& path);
    // What this model last put in that record (empty: the autosave file);
    // none before its first save or open.
    std::optional<QString> recordedLastProject_;
    // Marks the recorded project as one whose latest changes the autosave
    // file holds (`digest`: of its file as last read or written), or takes
    // the mark away (none); the record is written only when that changes.
    void markChangesInAutosave(const std::optional<std::string>& digest);
    // The mark the record now carries.
    std::optional<std::string> recordedChangesMark_;
    // The restore found the recorded project's file missing: saves into the
    // autosave file leave the record to it until another project is recorded.
    bool lastProjectMissing_ = false;
    std::unique_ptr<QThreadPool> saveThread_;
    std::shared_ptr<std::atomic<int>> saveGeneration_ = std::make_shared<std::atomic<int>>(0);
    // The current source changed during an edge drag: the drag was dropped
    // and the gesture's further moves and its release change nothing.
    bool edgeDragAbandoned = false;
    std::optional<Scheduler::TaskId> autosaveTimer;
    Debouncer autosaveWork{scheduler_, 1.0};
    // Set by refuseAutosaveFile: why the autosave file is left alone.
    std::optional<QString> autosaveFileRefusal_;
    // The target of a save: the open project, else the autosave file; none
    // while that is the autosave file and it is refused.
    std::optional<QString> saveTarget() const;
    // Monotonic seconds of the last undo push; the distant past at first.
    double lastUndoPush = -std::numeric_limits<double>::infinity();
    // The (untranslated) label of the step a coalesced request may still
    // join: the newest pushed step, as long as no undo or redo came since.
    std::optional<QString> coalescableUndoLabel;
    Debouncer widthSaveWork{scheduler_, 0.4};
    double timelineContentW = 0;
    double timelinePps = 1;
    double timelineViewW = 0;
    Debouncer scrollEndWork{scheduler_, 0.18};
    double timelineZoom = 1;
    double timelineStart = 0;
    // Written by the zoom slider view while the user drags it.
    bool isZoomDragging = false;
    // When the slider last applied a zoom; at most one per 0.09 s while dragging.
    Throttle lastZoomApply{scheduler_.clock(), 0.09};
    double zoomSliderPos = 0;
    // Slider callbacks that arrive while a zoom is being applied are ignored.
    bool isApplyingZoom = false;
    // Sources whose film strip and waveform are being made.
    QSet<QUuid> visualsInFlight;
    // Sources holding a film strip and waveform, the one made current last at
    // the end (at most sourcevisuals::kFullVisualsKept of them).
    QList<QUuid> fullVisualsOrder;
    // One cover request per source at a time, and none again for a file that
    // gave no picture: a row scrolled in and out would queue decode after
    // decode on the one cover thread.
    QSet<QUuid> coversInFlight;
    QSet<QUuid> coversFailed;
    Debouncer visualsWork{scheduler_, sourcevisuals::kReloadDelaySeconds};
    // The decoding behind covers, film strips and waveforms.
    sourcevisuals::Makers visualsMakers = sourcevisuals::Makers::mediaAssets();
    // The timeline's thumbnail cache, installed by the application; unset, a
    // prefetch does nothing.
    sourcevisuals::ThumbnailPrefetch thumbnailPrefetch;
    Debouncer stepSeekWork{scheduler_, 0.12};
    // After a tolerant fast seek, the exact seek once the scrub has rested.
    Debouncer scrubSettleWork{scheduler_, 0.12};
    // The distant past at first, so that the first step seeks at once.
    double lastStepSeekAt = -std::numeric_limits<double>::infinity();
    double playStart = 0;
    double playEnd = 0;
    bool startingPlayback = false;
    std::optional<PlaySegment> lastPlaySegment;
    // The status text that playback set ("播放第 2/3 段", "播放 2×"): it is
    // true only while playback lasts.
    QString playbackStatus;
    void setPlaybackStatus(const QString& text);
    std::optional<double> lastEdgeDragTime;
    std::optional<QMetaObject::Connection> themeObserver;

signals:
    // Sent before every assignment of a published field, and when the theme
    // changes so that every view redraws in the new palette.
    void objectWillChange();

    void playModeWillChange(AppState::PlayMode newValue);
    void sourcesWillChange(const QList<SourceItem>& newValue);
    void selectionWillChange(const QSet<QUuid>& newValue);
    void primaryIDWillChange(const std::optional<QUuid>& newValue);
    void statusWillChange(const QString& newValue);
    void volumeWillChange(double newValue);
    void isMutedWillChange(bool newValue);
    void isScrubbingPreviewWillChange(bool newValue);
    void isBusyWillChange(bool newValue);
    void lastReportWillChange(const QString& newValue);
    void projectURLWillChange(const std::optional<QString>& newValue);
    void recentExportsWillChange(const QList<ExportRecord>& newValue);
    void undoStackWillChange(const QList<AppState::UndoEntry>& newValue);
    void redoStackWillChange(const QList<AppState::UndoEntry>& newValue);
    void queryWillChange(const QString& newValue);
    void isDropTargetedWillChange(bool newValue);
    void isPlayingWillChange(bool newValue);
    void hoveredHandleWillChange(int64_t newValue);
    void hoveredEdgeWillChange(const std::optional<EdgeKey>& newValue);
    void sidebarWidthWillChange(double newValue);
    void inspectorWidthWillChange(double newValue);
    void hoveringSidebarEdgeWillChange(bool newValue);
    void hoveringInspectorEdgeWillChange(bool newValue);
    void timelinePaneHWillChange(double newValue);
    void filmTrackHWillChange(double newValue);
    void waveTrackHWillChange(double newValue);
    void isScrollingTimelineWillChange(bool newValue);
    void isResizingWindowWillChange(bool newValue);
    void listOffsetWillChange(double newValue);
    void listContentHeightWillChange(double newValue);
    void exportProblemWillChange(const std::optional<QString>& newValue);
    void exportDoneWillChange(int64_t newValue);
    void exportTotalWillChange(int64_t newValue);

    // An import run has ended (merged, or found nothing to probe).
    void importFinished();
    // A player was made or released; `player` holds the new one or none.
    void playerChanged();
    // The keys stepped the current source to this one (sent once it is
    // stored): the list brings its row into sight.
    void steppedToSource(const QUuid& id);

private:
    struct ExportTally;
    struct ExportBatch;
    struct JobOutcome;
    static void runExportJobs(AppState* state, ExportEngine engine, int concurrency, QList<Job> jobs,
        bool verify, bool preserveCreationDate);
    static void exportJob(const ExportEngine& engine, const Job& job, ExportBatch& batch, int64_t total, bool verify,
        bool preserveCreationDate, AppState* state);
    void exportJobSkipped(const Job& job, int64_t finishingNumber, int64_t total);
    void exportJobFinished(const JobOutcome& outcome);
    void finishExport(int64_t total, const ExportTally& tally, bool verify);

    template <typename T, typename Signal>
    void publish(T& field, const T& value, Signal signal)
    {
        const T next = value; // the value may alias the field itself
        emit objectWillChange();
        emit(this->*signal)(next);
        field = next;
    }
    void setIsBusy(bool value) { publish(isBusy_, value, &AppState::isBusyWillChange); }
    void publishBusy();
    void setEdgeAtKeyframe(double t, bool movePlayhead, bool isIn);
    // Stores the current source's zoom and start into its own record.
    void rememberView(qsizetype index, double zoom, double start);
    // The source-switch breadcrumb in the stall log.
    void logSourceSwitch();
    // Undo and redo: takes the newest step off one history list, keeps the
    // present segments on the other under its label, and brings the step back.
    using HistorySetter = void (AppState::*)(const QList<UndoEntry>&);
    void stepHistory(QList<UndoEntry> from, HistorySetter setFrom, QList<UndoEntry> to, HistorySetter setTo,
        const QString& nothingLeftText, const QString& doneText);

    std::unique_ptr<MarqueeController> marquee_;
    std::unique_ptr<ZoomTick> zoomTick_;

    PlayMode playMode_ = PlayMode::segment;
    QList<SourceItem> sources_;
    QSet<QUuid> selection_;
    std::function<void()> testViewScript_;
    void runTestViewScript();
    std::optional<QUuid> primaryID_;
    QString status_;
    double volume_ = 1;
    bool isMuted_ = false;
    bool isScrubbingPreview_ = false;
    bool isBusy_ = false;
    QString lastReport_;
    std::optional<QString> projectURL_;
    QList<ExportRecord> recentExports_;
    QList<UndoEntry> undoStack_;
    QList<UndoEntry> redoStack_;
    QString query_;
    bool isDropTargeted_ = false;
    bool isPlaying_ = false;
    int64_t hoveredHandle_ = 0;
    std::optional<EdgeKey> hoveredEdge_;
    double sidebarWidth_ = 0;
    double inspectorWidth_ = 0;
    bool hoveringSidebarEdge_ = false;
    bool hoveringInspectorEdge_ = false;
    double timelinePaneH_ = 0;
    double filmTrackH_ = 0;
    double waveTrackH_ = 0;
    bool isScrollingTimeline_ = false;
    bool isResizingWindow_ = false;
    double listOffset_ = 0;
    double listContentHeight_ = 0;
    std::optional<QString> exportProblem_;
    int64_t exportDone_ = 0;
    int64_t exportTotal_ = 0;

    struct PendingWidths {
        std::optional<double> sidebar;
        std::optional<double> inspector;
    };
    PendingWidths pendingWidths_;
    void saveWidths();

    int runningImports_ = 0;
    ProjectDialogs* dialogs_ = nullptr;
    bool exportRunning_ = false;
    // The background thread of the running (or last) export batch.
    std::thread exportRunner_;
};
