#include "model/AppState.h"

#include "model/EdgeDragStore.h"

#include "diagnostics/PrivateLog.h"
#include "engine/ExportControl.h"
#include "model/WindowCentring.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"

#include <QThreadPool>
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QWidget>

namespace {

constexpr int kResetContentWidth = 1180;
constexpr int kResetContentHeight = 792;

bool isPanel(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return type != Qt::Window && type != Qt::Dialog;
}

// The largest visible window that is neither a panel nor the settings
// window; of equal areas the first wins.
QWidget* findMainWindow()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    const QString settingsTitle = QStringLiteral("设置");
    const QString settingsTitleLookedUp = L(settingsTitle);
    QWidget* best = nullptr;
    qint64 bestArea = -1;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || isPanel(window))
            continue;
        const QString title = window->windowTitle();
        // The settings window's title is looked up, so it reads "Settings" in
        // English; neither form may be taken for the main window.
        if (title.contains(settingsTitle) || (!settingsTitleLookedUp.isEmpty() && title.contains(settingsTitleLookedUp)))
            continue;
        const QRect frame = window->frameGeometry();
        const qint64 area = qint64(frame.width()) * frame.height();
        if (area > bestArea) {
            best = window;
            bestArea = area;
        }
    }
    return best;
}

} // namespace

std::optional<AppState::PlayMode> AppState::playModeFromRaw(const QString& raw)
{
    if (raw == QLatin1String("whole"))
        return PlayMode::whole;
    if (raw == QLatin1String("segment"))
        return PlayMode::segment;
    return std::nullopt;
}

QString AppState::rawValue(PlayMode mode)
{
    return mode == PlayMode::whole ? QStringLiteral("whole") : QStringLiteral("segment");
}

AppState::AppState(Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , scheduler_(scheduler)
    , marquee_(std::make_unique<MarqueeController>())
    , zoomTick_(std::make_unique<ZoomTick>())
{
    // Held to the ranges the drags obey, whoever stored them.
    const Prefs prefs = PrefsStore::shared().prefs().withinLimits();
    sidebarWidth_ = prefs.sidebarWidth;
    inspectorWidth_ = prefs.inspectorWidth;
    timelinePaneH_ = prefs.timelinePaneH;
    filmTrackH_ = prefs.filmTrackH;
    waveTrackH_ = prefs.waveTrackH;
    status_ = L(QStringLiteral("就绪"));

    QPointer<AppState> weak(this);
    marquee_->onSelect = [weak](const QSet<QUuid>& covered, const std::optional<QUuid>& firstHit) {
        if (weak)
            weak->handleMarqueeSelect(covered, firstHit);
    };
    marquee_->onCommit = [weak](const QSet<QUuid>& covered, const std::optional<QUuid>& firstHit) {
        if (weak)
            weak->handleMarqueeCommit(covered, firstHit);
    };
    marquee_->install();

    // Lasts as long as the state; the connection ends with it.
    connect(&PrefsStore::shared(), &PrefsStore::prefsReset, this, &AppState::applyPrefsLayout);

    // An edge drag belongs to the timeline of the source it started on. When
    // another source becomes current mid-drag, the drag is cancelled: the
    // edit the user was shaping is no longer on screen, and its segment index
    // would land on the new source's segments. The rest of that gesture,
    // up to its release, does nothing.
    connect(this, &AppState::primaryIDWillChange, this, [this](const std::optional<QUuid>& next) {
        if (next != primaryID_ && EdgeDragStore::shared().drag()) {
            EdgeDragStore::shared().end();
            edgeDragAbandoned = true;
        }
    });
}

AppState::~AppState()
{
    // A batch still running is cancelled: its trims remove their partial
    // files, and its completions die with the state.
    if (exportRunner_.joinable()) {
        if (isExporting())
            ExportControl::shared().cancel();
        exportRunner_.join();
    }
}

void AppState::installThemeObserver()
{
    if (themeObserver)
        return;
    themeObserver = connect(&ThemeStore::shared(), &ThemeStore::themeChanged, this, &AppState::objectWillChange);
}

void AppState::applyPrefsLayout()
{
    const Prefs prefs = PrefsStore::shared().prefs().withinLimits();
    // Only a reset that changed the panel or track sizes moves the window: a
    // reset of the feature settings alone leaves it where the user put it.
    const bool layoutChanged = sidebarWidth() != prefs.sidebarWidth || inspectorWidth() != prefs.inspectorWidth
                               || timelinePaneH() != prefs.timelinePaneH || filmTrackH() != prefs.filmTrackH
                               || waveTrackH() != prefs.waveTrackH;
    setSidebarWidth(prefs.sidebarWidth);
    setInspectorWidth(prefs.inspectorWidth);
    setTimelinePaneH(prefs.timelinePaneH);
    setFilmTrackH(prefs.filmTrackH);
    setWaveTrackH(prefs.waveTrackH);
    zoomTick_->bump();

    QWidget* window = findMainWindow();
    const bool fullScreen = window != nullptr && window->isFullScreen();
    if (qEnvironmentVariable("RESETTEST") == QLatin1String("1")) {
        const QString line = QStringLiteral("applyPrefsLayout win=%1 full=%2\n")
                                 .arg(window ? "true" : "false", fullScreen ? "true" : "false");
        appendPrivately(QDir(diagnosticsFolder()).filePath("resettest.log"), line.toUtf8());
    }
    if (window != nullptr && !fullScreen && layoutChanged) {
        window->resize(kResetContentWidth, kResetContentHeight);
        centreWindowOnScreen(window);
    }
}

void AppState::beginImport()
{
    ++runningImports_;
    publishBusy();
}

void AppState::endImport()
{
    if (runningImports_ > 0)
        --runningImports_;
    publishBusy();
}

void AppState::setExportRunning(bool running)
{
    exportRunning_ = running;
    publishBusy();
}

void AppState::publishBusy()
{
    setIsBusy(isImporting() || isExporting());
}
