#include "app/AppDelegate.h"
#include "app/TestViewScript.h"

#include "app/WindowStyle.h"

#include "app/DevHooks.h"
#include "app/EventMonitor.h"
#include "app/StartupEnvironment.h"
#include "diagnostics/PerfProbe.h"
#include "diagnostics/StallWatch.h"
#include "model/DataFolder.h"
#include "system/PendingFile.h"
#include "services/FeedbackSync.h"
#include "services/UpdateChecker.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"

#include <QApplication>
#include <QWidget>
#include <cmath>

namespace {

constexpr double kAutosaveIntervalSeconds = 12.0;
constexpr double kClearFocusDelaySeconds = 0.6;

const QString kDevVariable = QStringLiteral("QUENBY_DEV");

// Heights come from a developer's variable; a value that is no finite
// number would only break the layout.
std::optional<double> parseHeight(const QString& text)
{
    const std::optional<double> number = parseNumber(text);
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

} // namespace

void AppDelegate::clearKeyWindowFirstResponder()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    QWidget* window = QApplication::activeWindow();
    if (window == nullptr)
        return;
    if (QWidget* focus = window->focusWidget())
        focus->clearFocus();
}

void AppDelegate::bootstrap()
{
    if (didBootstrap)
        return;
    didBootstrap = true;
    const QProcessEnvironment& env = environment_;

    ThemeStore::shared().load();

    // Start-up self-tests: each acts whenever its variable is set.
    if (const std::optional<QString> theme = environmentValue(QStringLiteral("QUENBY_THEMESET"), env))
        scheduler_.after(0.8, this, [this, name = *theme] { devhooks::runThemeSetTest(*this, name); });
    if (environmentEquals(QStringLiteral("QUENBY_PREFSTEST"), QStringLiteral("1"), env))
        scheduler_.after(1.0, this, [this] { devhooks::runPrefsTest(*this); });
    if (environmentEquals(QStringLiteral("QUENBY_THEMEPRINT"), QStringLiteral("1"), env))
        scheduler_.after(1.0, this, [this] { devhooks::runThemePrint(*this); });

    if (state)
        state->loadPlayMode();
    if (environmentEquals(QStringLiteral("QUENBY_PLAYMODE"), QStringLiteral("whole"), env)) {
        scheduler_.after(1.2, this, [this] {
            if (state)
                state->setPlayMode(AppState::PlayMode::whole, false);
        });
    }
    if (state)
        state->installThemeObserver();

    UpdateChecker::shared().checkIfDue();
    // Queued feedback goes out now and after each new message, while the
    // network services are on; otherwise it stays on this computer.
    FeedbackSync::shared().start();

    styleWindows();
    connect(&ThemeStore::shared(), &ThemeStore::themeChanged, this, &AppDelegate::styleWindows);
    // A full reset reloads the theme without announcing a switch; the
    // windows' own colours must follow it all the same.
    connect(&ThemeStore::shared(), &ThemeStore::idChanged, this, [this] {
        if (QApplication::palette().color(QPalette::Window) != windowstyle::themePalette().color(QPalette::Window))
            styleWindows();
    });

    // One application event filter serves the key-down, key-up and wheel
    // monitors (and the development click log); it lives for the process.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        auto* monitor = new EventMonitor(*this, environmentEquals(kDevVariable, QStringLiteral("1"), env), app);
        app->installEventFilter(monitor);
        keyUpMonitor = monitor;
        keyMonitor = monitor;
    }

    scheduler_.after(kClearFocusDelaySeconds, this, [] { clearKeyWindowFirstResponder(); });

    // The probe decides by itself whether this is a development run; the
    // watchdog runs on every launch.
    PerfProbe::shared().start();
    if (state)
        state->startAutosaveTimer(kAutosaveIntervalSeconds);
    StallWatch::shared().start();

    // What writes of an earlier run that was killed left in the data folder.
    files::removeStaleTemporaries(datafolder::dataFolder());

    if (const std::optional<QString> demo = environmentValue(QStringLiteral("TARNELL_DEMO"), env)) {
        const QStringList parts = demo->split(u':', Qt::SkipEmptyParts);
        if (state)
            state->importURLs(fileURLsFromPaths(parts));
    } else if (PrefsStore::shared().prefs().restoreLastProject) {
        if (state) {
            // The shell model is a child of the one AppState.
            if (auto* model = qobject_cast<AppState*>(state->parent()))
                testview::install(*model);
            state->restoreOnLaunch();
        }
    }

    if (const std::optional<QString> pane = environmentValue(QStringLiteral("TARNELL_PANEH"), env)) {
        if (const std::optional<double> height = parseHeight(*pane); height && state)
            state->setTimelinePaneH(*height);
    }

    if (const std::optional<QString> tracks = environmentValue(QStringLiteral("TARNELL_SETTRACKS"), env)) {
        QList<double> heights;
        for (const QString& part : tracks->split(u'x', Qt::SkipEmptyParts))
            if (const std::optional<double> height = parseHeight(part))
                heights.append(*height);
        if (heights.size() == 2) {
            PrefsStore& prefs = PrefsStore::shared();
            Prefs film = prefs.prefs();
            film.filmTrackH = heights[0];
            prefs.setPrefs(film);
            Prefs wave = prefs.prefs();
            wave.waveTrackH = heights[1];
            prefs.setPrefs(wave);
            if (state)
                state->setTrackHeights(heights[0], heights[1]);
        }
    }

    if (const std::optional<QString> path = environmentValue(QStringLiteral("TARNELL_IMPORT"), env)) {
        scheduler_.after(0.8, this, [this, file = *path] {
            if (state)
                state->importURLs(fileURLsFromPaths({file}));
        });
    }

    const bool geometryHooks = environmentEquals(QStringLiteral("QUENBY_FS"), QStringLiteral("1"), env)
                               || env.contains(QStringLiteral("QUENBY_WINPOS"))
                               || env.contains(QStringLiteral("QUENBY_FS_AFTER"))
                               || env.contains(QStringLiteral("QUENBY_WINSIZE"));
    if (geometryHooks)
        scheduler_.after(1.0, this, [this] { devhooks::applyWindowGeometryHooks(*this, environment_); });

    if (!environmentEquals(kDevVariable, QStringLiteral("1"), env))
        return;
    devhooks::dispatch(*this);
}
