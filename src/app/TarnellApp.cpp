#include "app/TarnellApp.h"

#include "app/AboutWindowController.h"
#include "app/AppStateShellModel.h"
#include "app/ContentView.h"
#include "app/MainWindowLayout.h"
#include "app/MenuCommands.h"
#include "app/ProjectFileDialogs.h"
#include "app/WindowPlacement.h"
#include "app/WindowStyle.h"
#include "model/AppState.h"
#include "system/MemoryRelease.h"
#include "system/Scheduler.h"
#include "system/TerminationSignals.h"
#include "system/UserDefaults.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "ui/controls/AppIcon.h"
#include "ui/preview/PreviewPlayerFactory.h"
#include "ui/settings/FeedbackPage.h"
#include "ui/settings/SettingsSlots.h"
#include "ui/settings/UpdateSectionView.h"
#include "ui/settings/SettingsView.h"
#include "ui/timeline/ThumbCache.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>

void TarnellApp::prepareProcess()
{
    // First, so that a polite kill during the rest of the start-up still
    // quits the ordinary way.
    quitOnTerminationSignals();
    // Before any decoder runs: the pictures of one clip's decoders must go
    // back to the system when the user moves on to the next clip.
    memoryrelease::keepLargeBlocksReturnable();
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QApplication::setStyle(windowstyle::makeStyle());
    Loc::shared().loadFromPrefs();
    Loc::shared().applyToolkitLanguage();
    // The window and task bar show our icon; the desktop entry of the same
    // name ties the running program to its launcher.
    QApplication::setWindowIcon(appicon::resourceIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
}

TarnellApp::TarnellApp() : TarnellApp(Setup{}) {}

TarnellApp::TarnellApp(Setup setup)
    : scheduler_(setup.scheduler != nullptr ? *setup.scheduler : Scheduler::main())
{
    // The first-launch test reads the store as it was before anything saved.
    PrefsStore::shared();
    appDelegate_ = std::make_unique<AppDelegate>(
        scheduler_, setup.environment.value_or(QProcessEnvironment::systemEnvironment()));
    if (setup.model != nullptr)
        model_ = setup.model;
    if (QCoreApplication* app = QCoreApplication::instance())
    {
        connect(app, &QCoreApplication::aboutToQuit, appDelegate_.get(), &AppDelegate::applicationWillTerminate);
        // A panel width dragged just before quitting is still waiting for its
        // save: write it now rather than lose it with the model.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (state_)
                state_->flushWidthSave();
        });
    }
}

TarnellApp::~TarnellApp()
{
    // Windows first: their views refer to the model, which goes last.
    settingsWindow_.reset();
    window_.reset();
    appDelegate_.reset();
    state_.reset();
    dialogs_.reset();
}

AppState& TarnellApp::state()
{
    if (!state_) {
        state_ = std::make_unique<AppState>(scheduler_);
        state_->thumbnailPrefetch = ThumbCache::prefetcher();
        state_->makePlayer = previewPlayerFactory();
        // Clips that leave the list close their decoders and drop their frames.
        ThumbCache::shared().followSources(*state_);
        state_->fullScreenToggle = [this] {
            if (QMainWindow* window = window_.get())
                window->isFullScreen() ? window->showNormal() : window->showFullScreen();
        };
        dialogs_ = std::make_unique<ProjectFileDialogs>([this]() -> QWidget* { return window_.get(); });
        state_->setDialogs(dialogs_.get());
        // A language switch that could not relaunch, or may not while an
        // export runs, says so in the status line, where the user looks.
        state_->watchLanguageSwitches(Loc::shared());
        // Said once, where the user looks; the settings file is left alone.
        if (UserDefaults::standard().readProblem())
            state_->showNotice(L(QStringLiteral("设置文件无法读取，本次使用默认设置，原文件保持不变")));
        state_->watchSettingsFile(UserDefaults::standard());
        state_->watchPrefsRecord(PrefsStore::shared());
    }
    return *state_;
}

ShellModel& TarnellApp::shellModel()
{
    if (!model_)
        model_ = new AppStateShellModel(state());
    return *model_;
}

QMainWindow* TarnellApp::mainWindow() const
{
    return window_.get();
}

void TarnellApp::bringToFront()
{
    QMainWindow* window = window_.get();
    if (window == nullptr)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

ContentView* TarnellApp::contentView() const
{
    return content_;
}

QWidget* TarnellApp::settingsWindow() const
{
    return settingsWindow_.get();
}

void TarnellApp::buildMainWindow()
{
    ShellModel& model = shellModel();
    window_ = std::make_unique<QMainWindow>();
    window_->setWindowTitle(QStringLiteral("Velmora"));
    window_->setObjectName(QStringLiteral("mainWindow"));
    window_->setWindowIcon(sharedAppIcon());
    content_ = new ContentView(&model, &state(), window_.get());
    window_->setCentralWidget(content_);
    connect(content_, &ContentView::appeared, this, &TarnellApp::contentAppeared);

    menucommands::Targets targets;
    targets.model = [this]() -> ShellModel* { return model_.data(); };
    targets.showAbout = [] { AboutWindowController::shared().show(); };
    targets.checkForUpdates = [] { AppDelegate::checkForUpdates(); };
    targets.openSettings = [this] { showSettings(); };
    targets.quit = [] { QCoreApplication::quit(); };
    menucommands::build(*window_->menuBar(), targets, &model);
    menuLanguage_ = Loc::shared().resolvedCode();
    // The menu titles follow a language switch too, once the switching
    // control's signal has returned.
    connect(
        &Loc::shared(), &Loc::langChanged, this,
        [this, targets] {
            QMainWindow* window = window_.get();
            if (window == nullptr || Loc::shared().resolvedCode() == menuLanguage_)
                return;
            menuLanguage_ = Loc::shared().resolvedCode();
            QMenuBar* bar = window->menuBar();
            const QList<QMenu*> menus = bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
            bar->clear();
            qDeleteAll(menus);
            menucommands::build(*bar, targets, model_.data());
        },
        Qt::QueuedConnection);
}

void TarnellApp::launch()
{
    if (!window_)
        buildMainWindow();
    window_->resize(window_->sizeHint());
    windowplacement::centreWindowOnScreen(window_.get());
    window_->show();
    appDelegate_->applicationDidFinishLaunching();
}

void TarnellApp::contentAppeared()
{
    appDelegate_->state = model_;
    Loc::shared().loadFromPrefs();
    appDelegate_->bootstrap();
}

namespace {

// The Data page backs up the project the model holds now: it is saved to
// its own file (the open project file, else the autosave file, which also
// holds the changes while the project file is gone) and that file is
// copied. A model with nothing to save still offers the file it last wrote.
projectbackup::Source projectSource(AppState* model)
{
    QPointer<AppState> weak(model);
    const auto file = [weak]() -> QString { return weak ? weak->savedProjectFile() : QString(); };
    projectbackup::Source source;
    source.available = [weak, file] {
        return weak && (!weak->sources().isEmpty() || QFileInfo(file()).isFile());
    };
    source.saveAndLocate = [weak, file]() -> QString {
        if (!weak)
            return {};
        weak->autosave();
        const QString path = file();
        return QFileInfo(path).isFile() ? path : QString();
    };
    return source;
}

} // namespace

void TarnellApp::showSettings()
{
    if (!settingsWindow_) {
        SettingsSlots& settingsSlots = SettingsSlots::shared();
        settingsSlots.resetMainWindowLayout = [] { resetMainWindowLayout(); };
        settingsSlots.updateSection = [](QWidget*) -> QWidget* {
            auto* section = new UpdateSectionView(PrefsStore::shared());
            section->onCheck = [] { AppDelegate::checkForUpdates(); };
            return section;
        };
        settingsSlots.feedbackPage = [](QWidget* owner) { return FeedbackPage::forSettingsView(owner); };
        if (state_)
            settingsSlots.project = projectSource(state_.get());
        settingsWindow_.reset(makeSettingsWindow());
        appDelegate_->styleWindows();
    }
    // Each opening comes up over the main window, wherever that is now; an
    // open window is only raised.
    if (!settingsWindow_->isVisible())
        windowplacement::centreWindowOver(settingsWindow_.get(), window_.get());
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
}
