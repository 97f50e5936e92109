#pragma once

#include "ui/mainwindow/MainWindowView.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AppState;
class ShellModel;

// The main window's content: the window's regions (MainWindowView) over the
// page background, and the window-wide drop target, which takes local files
// and folders only (anything else is refused and raises no overlay) and
// hands them to the import.
//
// A theme change discards the regions and builds them anew, so every panel
// starts with fresh view state and the new palette; the region builder then
// puts the views of the other parts of the window into the new slots. A
// change of the interface language does the same on the next turn of the
// loop (the views set most texts when they are made), so no text keeps the
// old language.
// Its minimum size is the main window's minimum content size.
class ContentView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize minimumContentSize{1120, 700};

    using RegionBuilder = std::function<void(MainWindowView&)>;

    // `state` is the model the regions show; the shell's calls (drops) go
    // through `model`.
    ContentView(ShellModel* model, AppState* state, QWidget* parent = nullptr);

    QSize sizeHint() const override { return minimumContentSize; }

    MainWindowView* mainWindowView() const { return view_; }
    // Runs now on the current regions and again after every rebuild.
    void setRegionBuilder(RegionBuilder builder);

signals:
    // Each time the content is shown.
    void appeared();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuild();
    void scheduleRebuild();
    void setDropTargeted(bool targeted);

    QPointer<ShellModel> model_;
    QPointer<AppState> state_;
    QPointer<MainWindowView> view_;
    RegionBuilder builder_;
    bool rebuildScheduled_ = false;
    // The language the regions were built in: the language service tells
    // every assignment, also one that changes nothing.
    QString builtLanguage_;
};
