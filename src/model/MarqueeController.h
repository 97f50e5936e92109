#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>

class QEvent;

// The rubber-band selection of the source list. It watches every left-button
// press, drag and release of the application through one application-wide
// event filter, and reports the rows under the band to the model through
// onSelect (whenever that set changes) and onCommit (at the release that ends
// a band). Events always pass on unchanged.
class MarqueeController : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const QSet<QUuid>& covered, const std::optional<QUuid>& firstHit)>;

    MarqueeController() = default;

    // Installs the event filter once; later calls do nothing.
    void install();
    bool isInstalled() const { return installed_; }

    // One left-button press, drag or release. The band itself (arm area, the
    // 4-point threshold, row hit tests) needs the source list's rows and is
    // filled in here by the main window's list; until then no band forms.
    void handle(QEvent* event);

    const std::optional<QRectF>& screenRect() const { return screenRect_; }
    void setScreenRect(const std::optional<QRectF>& value);

    Callback onSelect;
    Callback onCommit;
    std::optional<QPointF> startScreen;
    bool didDrag = false;
    bool armed = false;
    QSet<QUuid> lastIDs;
    std::optional<QUuid> firstHit;

signals:
    void screenRectWillChange(const std::optional<QRectF>& newValue);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QRectF> screenRect_;
    bool installed_ = false;
};
