#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QEvent;
class QWindow;

// The rubber-band selection of the source list. It watches every left-button
// press, drag and release of the application through one application-wide
// event filter, and reports the rows under the band to the model through
// onSelect (whenever that set changes) and onCommit (at the release that ends
// a band). Events always pass on unchanged.
//
// It knows nothing of the list's data: it finds the rows by walking the
// window's widgets for those whose class is (or derives from)
// "RowMouseView" and reads each one's "rowID" property, a UUID string. The
// list that encloses the first row (a QAbstractScrollArea) is the area a
// press must start in. Positions come from the events, in the coordinates
// of the window the band belongs to (global positions are unreliable on
// some platforms, the offscreen one among them).
class MarqueeController : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const QSet<QUuid>& covered, const std::optional<QUuid>& firstHit)>;

    // A drag must move further than this from its press to start a band.
    static constexpr double dragThreshold = 4;
    // A press this close to the list's top or bottom, or in the lane of
    // this width at its right edge (the scrollbar's), does not arm.
    static constexpr double armInsetY = 2;
    static constexpr double scrollbarLane = 12;

    MarqueeController() = default;

    // Installs the event filter once; later calls do nothing.
    void install();
    bool isInstalled() const { return installed_; }

    // One left-button press (or double-click press), drag or release.
    // `source` is the window the event was delivered to; null means the
    // window the controller chooses.
    void handle(QEvent* event, QWindow* source = nullptr);

    // The window whose rows a band selects: the active window, else the
    // first visible top-level window that holds rows; null without one.
    static QWidget* chooseWindow();
    // The row views under `view` (itself when it is one), depth first in
    // child order; a row's own children are not searched. Hidden widgets
    // and their children are skipped.
    static QList<QWidget*> collectRowViews(QWidget* view);
    // The list around the first row of `window`, in window coordinates.
    static std::optional<QRectF> listViewport(QWidget* window);
    // The same for rows already collected from `window`.
    static std::optional<QRectF> listViewport(const QList<QWidget*>& rows, QWidget* window);

    // The band in the coordinates of bandWindow() while one is shown.
    const std::optional<QRectF>& bandRect() const { return bandRect_; }
    void setBandRect(const std::optional<QRectF>& value);
    QWidget* bandWindow() const { return window_; }

    Callback onSelect;
    Callback onCommit;
    // The arming press, in the coordinates of bandWindow().
    std::optional<QPointF> startPoint;
    bool didDrag = false;
    bool armed = false;
    QSet<QUuid> lastIDs;
    std::optional<QUuid> firstHit;

signals:
    void bandRectWillChange(const std::optional<QRectF>& newValue);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void press(QWidget* window, QPointF point);
    void drag(QWidget* window, QPointF point);
    void release();

    std::optional<QRectF> bandRect_;
    QPointer<QWidget> window_;
    bool installed_ = false;
};
