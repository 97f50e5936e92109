#pragma once

#include "store/Prefs.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

class AppState;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class CenterStageSlot;
class ExportProblemAlert;
class Hairline;
class InspectorSlot;
class PanelEdges;
class RegionSlot;
class SidebarResizer;
class TopBar;
class UpdateChecker;

// The main window's regions, top to bottom with no gaps:
//   the top bar (82 points), a strong hairline (1 point),
//   the middle row (all the remaining height): sidebar | centre | inspector,
//     with a strong hairline over its bottom edge,
//   the timeline pane (the model's timelinePaneH), 13 points from the left,
//     right and bottom edges.
// The sidebar and inspector are exactly the model's widths; the centre
// takes the rest. Their inner edges carry the resizers; widths dragged
// there go to the model at once and to the preferences 0.4 s after the last
// step. The structure never changes with the model's state.
//
// Each region is a slot: the views of other parts of the window are put in
// with the set...View calls (the slot owns them) and are sized by the slot,
// never the other way round. Until then a placeholder of the region's
// colours stands in. See docs/ARCHITECTURE.md, "Main window".
class MainWindowView : public QWidget {
    Q_OBJECT

public:
    static constexpr int topBarHeight = 82;
    static constexpr int timelineInset = 13;
    static constexpr double sidebarMinWidth = PrefsLimits::sidebarMinWidth;
    static constexpr double sidebarMaxWidth = PrefsLimits::sidebarMaxWidth;
    static constexpr double inspectorMinWidth = PrefsLimits::inspectorMinWidth;
    static constexpr double inspectorMaxWidth = PrefsLimits::inspectorMaxWidth;

    MainWindowView(AppState& state, UpdateChecker& updateChecker, QWidget* parent = nullptr);
    ~MainWindowView() override;

    // ---- Slots ----
    // The source list column (the model's sidebarWidth wide).
    void setSidebarView(QWidget* view);
    // The whole centre column; replaces the default stage and with it the
    // preview and player bar slots below.
    void setCentreView(QWidget* view);
    // In the default stage: the preview fills a borderless panel 13 points
    // inside the column, the player bar floats over its bottom edge (14
    // points in from the sides, 10 up from the bottom, its own height).
    void setPreviewView(QWidget* view);
    void setPlayerBarView(QWidget* view);
    // The whole inspector column (the model's inspectorWidth wide); replaces
    // the default column and with it the status footer slot.
    void setInspectorView(QWidget* view);
    // In the default inspector column: the footer at the bottom, its own
    // height, under the inspector's body.
    void setInspectorBodyView(QWidget* view);
    void setStatusFooterView(QWidget* view);
    // The timeline pane (the model's timelinePaneH tall).
    void setTimelineView(QWidget* view);
    // What covers the whole window while files are dragged over it.
    void setDropOverlayView(QWidget* view);

    // ---- What tests and the window's owner look at ----
    TopBar* topBar() const { return topBar_; }
    RegionSlot* sidebarSlot() const { return sidebar_; }
    RegionSlot* centreSlot() const { return centre_; }
    RegionSlot* inspectorSlot() const { return inspector_; }
    RegionSlot* timelineSlot() const { return timeline_; }
    RegionSlot* dropOverlaySlot() const { return dropOverlay_; }
    // The overlay fades in and out over 0.16 s, easing out.
    QPropertyAnimation* dropOverlayFade() const { return dropFade_; }
    double dropOverlayOpacity() const;
    static constexpr int dropFadeMilliseconds = 160;
    QWidget* middleRow() const { return middle_; }
    Hairline* topHairline() const { return topHairline_; }
    Hairline* middleBottomHairline() const { return middleHairline_; }
    SidebarResizer* sidebarResizer() const { return sidebarResizer_; }
    SidebarResizer* inspectorResizer() const { return inspectorResizer_; }
    PanelEdges* panelEdges() const { return edges_; }
    ExportProblemAlert* exportProblemAlert() const { return alert_; }
    // The default stage and inspector column, while they stand.
    CenterStageSlot* centreStage() const;
    InspectorSlot* inspectorColumn() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutRegions();
    void layoutMiddleRow();
    void connectModel();

    AppState& state_;
    // The model publishes before it stores: these hold the values to lay
    // out with.
    double sidebarWidth_;
    double inspectorWidth_;
    double timelinePaneH_;
    bool hoveringSidebarEdge_;
    bool hoveringInspectorEdge_;

    TopBar* topBar_;
    Hairline* topHairline_;
    QWidget* middle_;
    RegionSlot* sidebar_;
    RegionSlot* centre_;
    RegionSlot* inspector_;
    PanelEdges* edges_;
    Hairline* middleHairline_;
    SidebarResizer* sidebarResizer_;
    SidebarResizer* inspectorResizer_;
    RegionSlot* timeline_;
    RegionSlot* dropOverlay_;
    QGraphicsOpacityEffect* dropOpacity_;
    QPropertyAnimation* dropFade_;
    ExportProblemAlert* alert_;
};
