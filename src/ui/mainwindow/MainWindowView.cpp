/*
 * Places the main window's regions by hand, without Qt layouts, and keeps them in step with the
 * model. A drag on a resizer goes to AppState, whose change signal comes back to connectModel's
 * handlers; they store the new value in a member and lay out or repaint from it. layoutRegions
 * places the top bar, middle row, timeline and drop overlay, then calls layoutMiddleRow for the
 * three columns. The drop overlay is shown, faded and hidden by one animation that follows the
 * model's drop flag.
 */
#include "ui/mainwindow/MainWindowView.h"

#include "model/AppState.h"
#include "store/ThemeStore.h"
#include "ui/mainwindow/CenterStageSlot.h"
#include "ui/mainwindow/ExportProblemAlert.h"
#include "ui/controls/Hairline.h"
#include "ui/mainwindow/InspectorSlot.h"
#include "ui/controls/Panel.h"
#include "ui/mainwindow/PanelEdges.h"
#include "ui/controls/RegionSlot.h"
#include "ui/mainwindow/SidebarResizer.h"
#include "ui/mainwindow/TopBar.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <cmath>

namespace {

// The source list's ground until the list itself stands there.
class ColumnGround : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), T::panel());
    }
};

// Widths are points; the model may hold fractions from a drag.
int points(double value)
{
    // Rounds to the nearest point, halves away from zero: 240.4 gives 240 and 240.5 gives 241.
    return int(std::lround(value));
}

} // namespace

// The regions are all created before layoutRegions runs at the end, because it moves each of them
// without a null check. Everything inside the middle row is a child of middle_ and so is placed in
// that row's coordinates.
MainWindowView::MainWindowView(AppState& state, UpdateChecker& updateChecker, QWidget* parent)
    : QWidget(parent), state_(state), sidebarWidth_(state.sidebarWidth()), inspectorWidth_(state.inspectorWidth()),
      timelinePaneH_(state.timelinePaneH()), hoveringSidebarEdge_(state.hoveringSidebarEdge()),
      hoveringInspectorEdge_(state.hoveringInspectorEdge())
{
    topBar_ = new TopBar(updateChecker, this);
    topHairline_ = new Hairline(Hairline::Strength::strong, this);

    middle_ = new QWidget(this);
    middle_->setObjectName(QStringLiteral("middleRow"));
    sidebar_ = new RegionSlot(new ColumnGround, middle_);
    sidebar_->setObjectName(QStringLiteral("sidebarSlot"));
    centre_ = new RegionSlot(new CenterStageSlot, middle_);
    centre_->setObjectName(QStringLiteral("centreSlot"));
    inspector_ = new RegionSlot(new InspectorSlot, middle_);
    inspector_->setObjectName(QStringLiteral("inspectorSlot"));
    edges_ = new PanelEdges(middle_);
    middleHairline_ = new Hairline(Hairline::Strength::strong, middle_);

    sidebarResizer_ = new SidebarResizer(middle_);
    sidebarResizer_->inverted = false;
    sidebarResizer_->minW = sidebarMinWidth;
    sidebarResizer_->maxW = sidebarMaxWidth;
    // The new width is not laid out here: setting it in the model brings it back through
    // sidebarWidthWillChange. The flag passed to scheduleWidthSave is true for the sidebar and
    // false for the inspector.
    sidebarResizer_->onChange = [this](double width) {
        state_.setSidebarWidth(width);
        state_.scheduleWidthSave(true, width);
    };
    // Nothing is left to do at the end of a drag, since each step has already set the width and
    // scheduled its save.
    sidebarResizer_->onEnd = [](double) {};
    sidebarResizer_->onHover = [this](bool hovering) { state_.setHoveringSidebarEdge(hovering); };

    inspectorResizer_ = new SidebarResizer(middle_);
    // The inspector lies to the right of its strip and the sidebar to the left of its own, hence
    // the opposite settings.
    inspectorResizer_->inverted = true;
    inspectorResizer_->minW = inspectorMinWidth;
    inspectorResizer_->maxW = inspectorMaxWidth;
    inspectorResizer_->onChange = [this](double width) {
        state_.setInspectorWidth(width);
        state_.scheduleWidthSave(false, width);
    };
    inspectorResizer_->onEnd = [](double) {};
    inspectorResizer_->onHover = [this](bool hovering) { state_.setHoveringInspectorEdge(hovering); };

    timeline_ = new RegionSlot(new Panel, this);
    timeline_->setObjectName(QStringLiteral("timelineSlot"));

    dropOverlay_ = new RegionSlot(nullptr, this);
    dropOverlay_->setObjectName(QStringLiteral("dropOverlaySlot"));
    // Drops go to the window's drop target beneath the overlay.
    dropOverlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dropOpacity_ = new QGraphicsOpacityEffect(dropOverlay_);
    // The overlay starts in the state the model is already in, without a fade.
    dropOpacity_->setOpacity(state.isDropTargeted() ? 1.0 : 0.0);
    dropOverlay_->setGraphicsEffect(dropOpacity_);
    dropOverlay_->setVisible(state.isDropTargeted());
    dropFade_ = new QPropertyAnimation(dropOpacity_, "opacity", this);
    dropFade_->setDuration(dropFadeMilliseconds);
    dropFade_->setEasingCurve(QEasingCurve::OutQuad);
    // The overlay leaves once it has faded out; a drag that comes back
    // meanwhile turns the fade around from where it is.
    connect(dropFade_, &QAbstractAnimation::finished, this, [this] {
        if (dropOpacity_->opacity() <= 0.0)
            dropOverlay_->hide();
    });

    alert_ = new ExportProblemAlert(state, this);

    connectModel();
    layoutRegions();
}

MainWindowView::~MainWindowView() = default;

void MainWindowView::connectModel()
{
    // The handlers use the signal's argument, since reading state_ here would still give the old
    // value. A width moves only things in the middle row, so the row alone is laid out again.
    connect(&state_, &AppState::sidebarWidthWillChange, this, [this](double width) {
        sidebarWidth_ = width;
        layoutMiddleRow();
    });
    connect(&state_, &AppState::inspectorWidthWillChange, this, [this](double width) {
        inspectorWidth_ = width;
        layoutMiddleRow();
    });
    // The pane's height also decides how much is left for the middle row, so this needs the full
    // layout.
    connect(&state_, &AppState::timelinePaneHWillChange, this, [this](double height) {
        timelinePaneH_ = height;
        layoutRegions();
    });
    connect(&state_, &AppState::hoveringSidebarEdgeWillChange, this, [this](bool hovering) {
        hoveringSidebarEdge_ = hovering;
        edges_->setHovering(hoveringSidebarEdge_, hoveringInspectorEdge_);
    });
    connect(&state_, &AppState::hoveringInspectorEdgeWillChange, this, [this](bool hovering) {
        hoveringInspectorEdge_ = hovering;
        edges_->setHovering(hoveringSidebarEdge_, hoveringInspectorEdge_);
    });
    connect(&state_, &AppState::isDropTargetedWillChange, this, [this](bool targeted) {
        const double target = targeted ? 1.0 : 0.0;
        // The overlay must be visible before it can fade in. For a fade-out it stays visible until
        // the finished handler hides it.
        if (targeted) {
            dropOverlay_->show();
            dropOverlay_->raise();
        }
        // A fade already heading for this target runs on; restarting it would stretch it by
        // another full duration.
        if (dropFade_->endValue().toDouble() == target && dropFade_->state() == QAbstractAnimation::Running)
            return;
        dropFade_->stop();
        // Starting from the present opacity avoids a jump: a fade-out caught at 0.4 goes from 0.4
        // back to 1.
        dropFade_->setStartValue(dropOpacity_->opacity());
        dropFade_->setEndValue(target);
        dropFade_->start();
    });
}

void MainWindowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutRegions();
}

void MainWindowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), T::pageBg());
}

// Works downward from the top. In a window 800 high with a pane of 200 the middle row starts at 83
// and gets 800 - 83 - 200 - 13 = 504, so the timeline spans 587 to 787 and leaves 13 below. When
// the sum falls below zero the middle row gets 0 and the timeline keeps its height.
void MainWindowView::layoutRegions()
{
    const int width = this->width();
    const int height = this->height();
    const int paneHeight = points(timelinePaneH_);
    topBar_->setGeometry(0, 0, width, topBarHeight);
    topHairline_->setGeometry(0, topBarHeight, width, 1);
    const int middleTop = topBarHeight + 1;
    const int middleHeight = std::max(0, height - middleTop - paneHeight - timelineInset);
    middle_->setGeometry(0, middleTop, width, middleHeight);
    timeline_->setGeometry(timelineInset, middleTop + middleHeight, std::max(0, width - 2 * timelineInset), paneHeight);
    dropOverlay_->setGeometry(rect());
    dropOverlay_->raise();
    // Comes after middle_ has its new geometry, because the columns are worked out from that size.
    layoutMiddleRow();
}

// With a row 1000 wide, a sidebar of 240 and an inspector of 280, the centre gets 480 and the
// inspector starts at 720; the divider lines then go to x 239 and 720. In a row too narrow for
// both columns the centre shrinks to 0 and the inspector starts right at the sidebar's edge.
void MainWindowView::layoutMiddleRow()
{
    const int width = middle_->width();
    const int height = middle_->height();
    const int sidebarWidth = points(sidebarWidth_);
    const int inspectorWidth = points(inspectorWidth_);
    const int centreWidth = std::max(0, width - sidebarWidth - inspectorWidth);
    const int inspectorX = sidebarWidth + centreWidth;
    sidebar_->setGeometry(0, 0, sidebarWidth, height);
    centre_->setGeometry(sidebarWidth, 0, centreWidth, height);
    inspector_->setGeometry(inspectorX, 0, inspectorWidth, height);

    edges_->setGeometry(0, 0, width, height);
    edges_->setEdges(sidebarWidth - 1, inspectorX);
    edges_->setHovering(hoveringSidebarEdge_, hoveringInspectorEdge_);
    // The order of the raise calls sets the stacking: divider lines over the columns, the hairline
    // over those, and the resizers on top so that no column takes their mouse input.
    edges_->raise();
    middleHairline_->setGeometry(0, height - 1, width, 1);
    middleHairline_->raise();

    // Each strip straddles its edge: 8 points in the column, 8 over the centre.
    const int half = SidebarResizer::stripWidth / 2;
    // The resizer gets the model's unrounded width, while its strip is placed by the rounded one.
    sidebarResizer_->panelWidth = sidebarWidth_;
    sidebarResizer_->setGeometry(sidebarWidth - half, 0, SidebarResizer::stripWidth, height);
    sidebarResizer_->raise();
    inspectorResizer_->panelWidth = inspectorWidth_;
    inspectorResizer_->setGeometry(inspectorX - half, 0, SidebarResizer::stripWidth, height);
    inspectorResizer_->raise();
}

// Reads 0 whenever the overlay is not on screen, also when the window itself is hidden, whatever
// value the effect holds.
double MainWindowView::dropOverlayOpacity() const
{
    return dropOverlay_->isVisible() ? dropOpacity_->opacity() : 0.0;
}

// Null once setCentreView has put a view of another type in the slot; the preview and player bar
// setters rely on that.
CenterStageSlot* MainWindowView::centreStage() const
{
    return qobject_cast<CenterStageSlot*>(centre_->view());
}

InspectorSlot* MainWindowView::inspectorColumn() const
{
    return qobject_cast<InspectorSlot*>(inspector_->view());
}

void MainWindowView::setSidebarView(QWidget* view)
{
    sidebar_->setView(view);
}

void MainWindowView::setCentreView(QWidget* view)
{
    centre_->setView(view);
}

// Takes ownership in either case: without the default stage there is no place for the view and it
// is deleted at once, so the caller must not use the pointer afterwards.
void MainWindowView::setPreviewView(QWidget* view)
{
    if (CenterStageSlot* stage = centreStage())
        stage->setPreviewView(view);
    else
        delete view;
}

void MainWindowView::setPlayerBarView(QWidget* view)
{
    if (CenterStageSlot* stage = centreStage())
        stage->setPlayerBarView(view);
    else
        delete view;
}

void MainWindowView::setInspectorView(QWidget* view)
{
    inspector_->setView(view);
}

// As with the preview, the view is deleted when the default inspector column has been replaced.
void MainWindowView::setInspectorBodyView(QWidget* view)
{
    if (InspectorSlot* column = inspectorColumn())
        column->setBodyView(view);
    else
        delete view;
}

void MainWindowView::setStatusFooterView(QWidget* view)
{
    if (InspectorSlot* column = inspectorColumn())
        column->setStatusFooterView(view);
    else
        delete view;
}

void MainWindowView::setTimelineView(QWidget* view)
{
    timeline_->setView(view);
}

void MainWindowView::setDropOverlayView(QWidget* view)
{
    if (view != nullptr)
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
    dropOverlay_->setView(view);
}
