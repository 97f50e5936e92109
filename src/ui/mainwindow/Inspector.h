#pragma once

#include "ui/controls/QueuedRefresh.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AppState;
class CancelExportButton;
class ExportProgressView;
class GhostWideButton;
class InspectorMenus;
class PillMenu;
class QLabel;
class QMenu;
class RecentExportsList;
class SectionTitle;

// The export console, the body of the right-hand column: where exports go
// and how they are named (two pill menus that edit the preferences), the
// export buttons, the progress of a running batch with its cancel button,
// and the recent exports. It holds no export logic: buttons call the
// model, menu choices go into the preferences, and it redraws from what
// the model and the preferences publish.
//
// The progress and the cancel button stand only while an export batch
// runs: an import also makes the model busy, and there is nothing of it to
// count or cancel here.
class Inspector : public QWidget {
    Q_OBJECT

public:
    explicit Inspector(AppState& state, QWidget* parent = nullptr);
    ~Inspector() override;

    // Shows an exported file in the file manager; set to the desktop's
    // reveal by default, replaced by tests.
    std::function<void(const QString&)> revealFile;

    InspectorMenus& menus() const { return *menus_; }
    // Builds the menu the pill shows (a fresh one at each click) and pops
    // it up at the pointer; `popUp` is replaced by tests.
    void showDestinationMenu();
    void showNamingMenu();
    std::function<void(QMenu&)> popUp;

    // ---- What tests look at ----
    PillMenu* destinationPill() const { return destination_; }
    PillMenu* namingPill() const { return naming_; }
    GhostWideButton* exportButton() const { return exportButton_; }
    GhostWideButton* exportAllButton() const { return exportAllButton_; }
    ExportProgressView* progressView() const { return progress_; }
    CancelExportButton* cancelButton() const { return cancel_; }
    RecentExportsList* recentList() const { return recent_; }
    QLabel* recentPlaceholder() const { return placeholder_; }
    // The opacity a button is drawn at (0.45 when disabled).
    static double drawnOpacity(const QWidget* button);
    // Brings every part up to date now rather than on the next turn of the loop.
    void refreshNow();

private:
    void scheduleRefresh();
    void refresh();
    void exportFirstButton();

    QPointer<AppState> state_;
    InspectorMenus* menus_;
    PillMenu* destination_;
    PillMenu* naming_;
    GhostWideButton* exportButton_;
    GhostWideButton* exportAllButton_;
    ExportProgressView* progress_;
    CancelExportButton* cancel_;
    SectionTitle* recentTitle_;
    QLabel* placeholder_;
    RecentExportsList* recent_;
    QueuedRefresh refreshLater_{this, [this] { refresh(); }};
    bool recentChanged_ = true;
};
