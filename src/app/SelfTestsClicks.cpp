/*
 * Plays scripted mouse input into the main window and prints what the input reached and how the
 * model changed. targetWindow comes first in each test, because it republishes the frames in
 * TimelineProbe from which the timeline click points are taken. Synthetic input is followed by a
 * pump of the run loop, so that handlers and layout run before the model is read. The application
 * may end inside such a pump, which is why the tests hold the model in a QPointer or ask the
 * harness for it again. A test that gets through to its last line hands over to harness.terminate.
 */
#include "app/SelfTestsClicks.h"

#include "app/HookOutput.h"
#include "app/PointerKit.h"
#include "app/SelfTestSteps.h"
#include "ui/timeline/TimelinePane.h"
#include "ui/timeline/TimelineProbe.h"
#include "ui/timeline/ZoomControlsView.h"
#include "ui/timeline/ZoomSlider.h"

#include "store/PrintfFormat.h"
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace selftests {
namespace {

using devhooks::plainNumber;
using pointerkit::Kind;
using pointerkit::pumpMainRunLoop;
using pointerkit::sendMouseEvent;

// A place on a source row of the sidebar in the main window's standard layout.
constexpr QPointF kSidebarPoint{150, 420};

// The window's visible timeline, after bringing the probe's frames up to date.
QWidget* targetWindow()
{
    // The probe's frames are as old as their last publishing, so this has to run before a test
    // reads them. Hidden panes are passed over, so that an earlier layout kept in the window does
    // not publish its own geometry here.
    QWidget* window = pointerkit::firstVisibleWindow();
    if (window != nullptr)
        for (TimelinePane* pane : window->findChildren<TimelinePane*>())
            if (pane->isVisible())
                pane->publishHeaderFrames();
    return window;
}

// Press and release go out back to back with no pump between them; the caller pumps afterwards to
// let the effects settle.
void click(QWidget* window, QPointF point)
{
    sendMouseEvent(window, Kind::leftDown, point);
    sendMouseEvent(window, Kind::leftUp, point);
}

// A model that is gone reads -1, which tells it apart from a real zoom level in the printed lines.
QString zoomText(const AppState* model)
{
    return plainNumber(model ? model->timelineZoom : -1.0);
}

// Without a current clip the name is "-", so the printed line keeps its shape.
QString currentFileName(const AppState& model)
{
    const std::optional<SourceItem> item = model.currentItem();
    return item ? item->fileName() : QStringLiteral("-");
}

int64_t segmentCount(const AppState& model)
{
    const std::optional<SourceItem> item = model.currentItem();
    return item ? item->segments.size() : 0;
}

double midY(const QRectF& rect)
{
    return rect.center().y();
}

// Counts the left presses that reach a window of the application, as a
// local monitor of the platform would: each press once, at its window,
// however many widgets it then passes through.
class PressCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sits on the application and therefore sees the same press again for each
        // widget it is delivered to. Only the QWindow object passes isWindowType, which keeps one
        // press at one count.
        if (event->type() == QEvent::MouseButtonPress && watched->isWindowType()
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            ++count;
        // False lets the event travel on; true would swallow the click that is being measured.
        return false;
    }
};

// Aims 13 to the left of the cluster's right edge, so a cluster ending at 900 is clicked at x 887.
// The frame is read from the probe on each call, and the hit is reported before the click, while
// the layout is still the one aimed at.
void clickZoomPlusButton(const Harness& harness, AppState& model, QWidget* window)
{
    const QRectF cluster = TimelineProbe::shared().zoomClusterFrame;
    const QPointF p(cluster.right() - 13, midY(cluster));
    harness.err(QStringLiteral("ZOOMCLICKS x=") + QString::number(static_cast<int64_t>(p.x()))
                + QStringLiteral(" 命中=") + hitReport(window, p));
    click(window, p);
    pumpMainRunLoop(0.8);
    (void)model;
}

void clickSidebarPoint(QWidget* window)
{
    click(window, kSidebarPoint);
    // The pump lets the selection change arrive before the caller reads it.
    pumpMainRunLoop(0.1);
}

// Answers null when no zoom cluster is visible; sliderDragTest then works with an empty rectangle.
ZoomSlider* timelineZoomSlider(QWidget* window)
{
    // A window may keep an earlier, hidden layout of its views.
    for (const ZoomControlsView* cluster : window->findChildren<ZoomControlsView*>())
        if (cluster->isVisible())
            return cluster->slider();
    return nullptr;
}

} // namespace

QString rectText(const QRectF& rect)
{
    return u'(' + plainNumber(rect.x()) + QStringLiteral(", ") + plainNumber(rect.y()) + QStringLiteral(", ")
           + plainNumber(rect.width()) + QStringLiteral(", ") + plainNumber(rect.height()) + u')';
}

QString hitReport(QWidget* window, QPointF point)
{
    // toPoint rounds to the nearest pixel, so 10.6 looks up column 11. childAt finds the deepest
    // visible child and never the window itself.
    QWidget* hit = window ? window->childAt(point.toPoint()) : nullptr;
    if (hit == nullptr)
        return QStringLiteral("nil -");
    return QString::fromLatin1(hit->metaObject()->className()) + u' ' + rectText(QRectF(hit->geometry()));
}

// Clicks its way along the middle of the header from left to right until the zoom rises, which
// locates the zoom button by its effect alone.
void zoomClickSweep(const Harness& harness)
{
    QWidget* window = targetWindow();
    if (window == nullptr)
        return;
    const QRectF header = TimelineProbe::shared().headerFrame;
    const double y = midY(header);
    harness.out(QStringLiteral("ZOOMCLICK 头部 frame=") + rectText(header));
    harness.out(QStringLiteral("ZOOMCLICK 头部 y=") + QString::number(static_cast<int64_t>(y)));
    // With a header from 0 to 1000 the clicks run from 200 to 872 in steps of 12, 57 at most. A
    // header narrower than 320 gets no click, and just the frame and closing lines appear.
    for (double x = header.left() + 200; x <= header.right() - 120; x += 12) {
        click(window, QPointF(x, y));
        pumpMainRunLoop(0.02);
        const AppState* model = steps::modelOf(harness);
        // The level is tested, not a change, so the sweep has to start at a zoom of 1.01 or less
        // to find the button.
        if (model && model->timelineZoom > 1.01) {
            // The position is printed as a share of the window's width: x 640 in a window 1280
            // wide reads 0.50. The lower bound of 1 keeps the division defined for a width of
            // zero.
            harness.out(QStringLiteral("ZOOMCLICK 命中缩放按钮 x占比=")
                        + formatPrintf(QStringLiteral("%.2f"), {x / std::max(1, window->frameGeometry().width())})
                        + QStringLiteral(" zoom=") + plainNumber(model->timelineZoom));
            break;
        }
    }
    harness.out(QStringLiteral("ZOOMCLICK 结束 zoom=") + zoomText(steps::modelOf(harness)));
    harness.terminate();
}

// Clicks the plus button five times, then a sidebar row, then calls zoomIn directly, with a
// heartbeat showing whether the run loop still turns meanwhile.
void zoomClicksTest(const Harness& harness)
{
    QPointer<AppState> model = steps::modelOf(harness);
    QWidget* window = targetWindow();
    if (model == nullptr || window == nullptr)
        return;

    // Runs until the process ends, between and during the test's own lines.
    auto* heartbeat = new QTimer(qApp);
    heartbeat->setInterval(200);
    heartbeat->callOnTimeout([harness, model, n = 0]() mutable {
        ++n;
        // Ticks 1, 2, 3, 6, 11, 16 and so on are printed: the first ones closely, then one in
        // five, about a second apart.
        if (n < 4 || n % 5 == 1)
            harness.err(QStringLiteral("HEARTBEAT ") + QString::number(n) + QStringLiteral(" zoom=")
                        + zoomText(model.data()));
    });
    heartbeat->start();

    harness.err(QStringLiteral("ZOOMCLICKS 初始集群=") + rectText(TimelineProbe::shared().zoomClusterFrame));
    for (int i = 1; i <= 5; ++i) {
        clickZoomPlusButton(harness, *model, window);
        harness.err(QStringLiteral("ZOOMCLICKS 第") + QString::number(i) + QStringLiteral("次后 zoom=")
                    + zoomText(model.data()));
    }
    if (model == nullptr)
        return;

    // Installed after the zoom clicks, so that their presses stay out of the count. The counter
    // lives on the stack; Qt drops a filter that is destroyed, which covers the early return
    // below.
    PressCounter counter;
    qApp->installEventFilter(&counter);
    const QString before = currentFileName(*model);
    click(window, kSidebarPoint);
    pumpMainRunLoop(0.3);
    if (model == nullptr)
        return;
    harness.err(QStringLiteral("ZOOMCLICKS 左栏点选 前=") + before + QStringLiteral(" 后=") + currentFileName(*model));
    harness.err(QStringLiteral("ZOOMCLICKS 事件监视器收到 ") + QString::number(counter.count) + QStringLiteral(" 次"));
    qApp->removeEventFilter(&counter);

    // A zoom without any pointer event is the reference for the five clicks: if the level moves
    // here but did not move there, the clicks were lost before they reached the model.
    const double z0 = model->timelineZoom;
    model->zoomIn();
    harness.err(QStringLiteral("ZOOMCLICKS 直接调模型 ") + plainNumber(z0) + QStringLiteral("→")
                + plainNumber(model->timelineZoom));
    harness.terminate();
}

void sliderDragTest(const Harness& harness)
{
    QPointer<AppState> model = steps::modelOf(harness);
    QWidget* window = targetWindow();
    if (model == nullptr || window == nullptr)
        return;
    const double y = midY(TimelineProbe::shared().headerFrame);
    const ZoomSlider* sliderView = timelineZoomSlider(window);
    const QRectF slider = sliderView
                              ? QRectF(QPointF(sliderView->mapTo(window, QPoint(0, 0))), QSizeF(sliderView->size()))
                              : QRectF();
    harness.err(QStringLiteral("SLIDER frame=") + rectText(slider));

    // The press lands at 35 % of the slider and the release at 85 %. For a slider from 500 to 600
    // that is a press at 535, moves from 539 to 575 and a release at 585.
    const double x0 = slider.left() + 0.35 * slider.width();
    QElapsedTimer clock;
    clock.start();
    sendMouseEvent(window, Kind::leftDown, QPointF(x0, y));
    pumpMainRunLoop(0.02);
    for (int k = 1; k <= 10; ++k) {
        sendMouseEvent(window, Kind::leftDragged, QPointF(x0 + 4 * k, y));
        pumpMainRunLoop(0.02);
    }
    // Eleven events are timed, the press and ten moves; the release comes after the reading. The
    // clock also covers the pump after each event, so the average is more than the handling alone.
    const double average = static_cast<double>(clock.nsecsElapsed()) / 1e6 / 11;
    harness.err(formatPrintf(QStringLiteral("SLIDER 每次事件平均 %.1f ms"), {average}));
    sendMouseEvent(window, Kind::leftUp, QPointF(x0 + 0.5 * slider.width(), y));
    pumpMainRunLoop(0.02);
    pumpMainRunLoop(0.3);
    // Kept now because the click on the plus button changes the zoom again before the line is
    // printed.
    const QString zDrag = zoomText(model.data());

    // 30 pt past the slider is the plus button's far edge (6 pt of spacing,
    // a 24 pt button), just outside it: the button's own middle is aimed at.
    const QRectF plusFrame = TimelineProbe::shared().plusButtonFrame;
    // 18 is the spacing of 6 plus half the button's 24: a slider ending at 600 has its button from
    // 606 to 630, with its middle at 618.
    const QPointF plus = plusFrame.isEmpty() ? QPointF(slider.right() + 18, y) : plusFrame.center();
    sendMouseEvent(window, Kind::leftDown, plus);
    pumpMainRunLoop(0.02);
    sendMouseEvent(window, Kind::leftUp, plus);
    pumpMainRunLoop(0.02);
    pumpMainRunLoop(0.3);
    harness.err(QStringLiteral("SLIDER 拖后 zoom=") + zDrag + QStringLiteral(" 点+后=") + zoomText(model.data()));
    harness.terminate();
}

void repeatClickTest(const Harness& harness)
{
    QPointer<AppState> model = steps::modelOf(harness);
    QWidget* window = targetWindow();
    if (model == nullptr || window == nullptr)
        return;
    const QRectF header = TimelineProbe::shared().headerFrame;
    // Fixed before the first click, so that all four go to the same place even if the header
    // changes: x 620 for a header from 0 to 1000.
    const QPointF point(header.left() + 0.62 * header.width(), midY(header));
    const int64_t before = segmentCount(*model);
    for (int i = 1; i <= 4; ++i) {
        click(window, point);
        pumpMainRunLoop(0.15);
        if (model == nullptr)
            return;
        harness.err(QStringLiteral("REPEAT 第") + QString::number(i) + QStringLiteral("次点击后段数=")
                    + QString::number(segmentCount(*model)));
    }
    harness.err(QStringLiteral("REPEAT 初始 ") + QString::number(before) + QStringLiteral(" → 结束 ")
                + QString::number(segmentCount(*model)));
    harness.terminate();
}

// Repeats one sidebar click as the timeline goes from its initial zoom to fit and then to 20×, to
// show whether the zoomed timeline gets in the way of the sidebar.
void sidebarClickTest(const Harness& harness)
{
    QPointer<AppState> model = steps::modelOf(harness);
    QWidget* window = targetWindow();
    if (model == nullptr || window == nullptr)
        return;
    const auto selected = [&model] { return model ? QString::number(model->selection().size()) : QStringLiteral("0"); };
    const QString s0 = selected();
    clickSidebarPoint(window);
    const QString s1 = selected();
    if (model)
        model->zoomToFit();
    pumpMainRunLoop(0.3);
    clickSidebarPoint(window);
    const QString s2 = selected();
    harness.err(QStringLiteral("SIDEBAR 1×点选=") + s1 + QStringLiteral(" 缩放后=") + s2 + QStringLiteral(" (初始 ")
                + s0 + u')');
    if (model == nullptr)
        return;
    model->zoomTimeline(20, 1.0);
    pumpMainRunLoop(0.3);
    clickSidebarPoint(window);
    if (model == nullptr)
        return;
    // The count cannot tell which row was picked, so the current file's name is printed beside it.
    harness.err(QStringLiteral("SIDEBAR 20×后 selection=") + selected() + QStringLiteral(" picked=")
                + currentFileName(*model));
    harness.terminate();
}

} // namespace selftests
