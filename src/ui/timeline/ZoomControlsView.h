#pragma once

#include "ui/controls/QueuedRefresh.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class AppState;
class ZoomSlider;

// The small square zoom button beside the slider: a gold magnifier on a
// faint rounded face; dimmed and inert while it cannot act.
class ZoomIconButton : public QAbstractButton {
    Q_OBJECT

public:
    ZoomIconButton(const QString& icon, const QString& tip, QWidget* parent = nullptr);

    QString icon() const { return icon_; }
    QSize sizeHint() const override { return QSize(24, 22); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString icon_;
};

// The zoom cluster of the timeline toolbar: zoom out, the logarithmic slider
// 130 points wide, zoom in. It keeps no zoom of its own: it reads the model
// whenever the model's zoom counter moves and calls the model's operations.
class ZoomControlsView : public QWidget {
    Q_OBJECT

public:
    explicit ZoomControlsView(AppState& state, QWidget* parent = nullptr);

    ZoomIconButton* zoomOutButton() const { return zoomOut_; }
    ZoomIconButton* zoomInButton() const { return zoomIn_; }
    ZoomSlider* slider() const { return slider_; }

    // Reads the model again (also run on every zoom counter change).
    void refresh();

private:
    void endDrag();

    AppState& state_;
    ZoomIconButton* zoomOut_;
    ZoomSlider* slider_;
    ZoomIconButton* zoomIn_;
    // The last position the pointer asked for during the current drag.
    double lastDragPosition_ = -1;
    QueuedRefresh refreshLater_{this, [this] { refresh(); }};
};
