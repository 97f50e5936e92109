#pragma once

#include "app/AppDelegate.h"

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <memory>
#include <optional>

class AppState;
class ContentView;
class QMainWindow;
class QWidget;
class ProjectFileDialogs;
class Scheduler;
class ShellModel;

// The application object: owns the one AppState for the life of the
// process, the delegate, the main window with its menu bar, and the settings
// window, made the first time it is asked for. A QApplication must exist.
class TarnellApp : public QObject {
    Q_OBJECT

public:
    struct Setup {
        // The application's own by default (Scheduler::main()).
        Scheduler* scheduler = nullptr;
        // The process environment by default.
        std::optional<QProcessEnvironment> environment;
        // Tests put a fake model here; by default the shell drives the
        // AppState this object owns.
        ShellModel* model = nullptr;
    };

    // Process-wide start-up, once the QApplication exists and before the
    // first window: names, the Fusion style, the interface language, a
    // polite kill (logout, a script ending us) that quits the ordinary way,
    // so that the project is saved as at any other quit, and large blocks of
    // memory that go back to the system when freed (memoryrelease).
    static void prepareProcess();

    TarnellApp();
    explicit TarnellApp(Setup setup);
    ~TarnellApp() override;

    AppDelegate& appDelegate() { return *appDelegate_; }
    // The one model, created on first use.
    AppState& state();
    ShellModel& shellModel();

    // Builds and shows the main window, then runs the delegate's launch steps.
    void launch();
    QMainWindow* mainWindow() const;
    // Brings the main window to the front (out of the task bar when
    // minimised), as a second launch of the program asks.
    void bringToFront();
    ContentView* contentView() const;

    // Shows the settings window, making it on first use, and brings it forward.
    void showSettings();
    QWidget* settingsWindow() const;

private:
    void contentAppeared();
    void buildMainWindow();

    Scheduler& scheduler_;
    std::unique_ptr<ProjectFileDialogs> dialogs_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<AppDelegate> appDelegate_;
    QPointer<ShellModel> model_;
    std::unique_ptr<QMainWindow> window_;
    QPointer<ContentView> content_;
    std::unique_ptr<QWidget> settingsWindow_;
    QString menuLanguage_;
};
