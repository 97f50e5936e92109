#pragma once

#include <QPointer>
#include <QWidget>

class MarqueeController;

// Draws the rubber band of a MarqueeController over the list it lies on:
// a translucent gold rectangle with a fine rim, cut to the overlay's bounds.
// It never takes mouse input; clicks reach the rows beneath it. The band's
// colours are fixed, whatever the theme.
class MarqueeOverlay : public QWidget {
    Q_OBJECT

public:
    MarqueeOverlay(MarqueeController& controller, QWidget* parent = nullptr);

    // The band in this overlay's coordinates, cut to its bounds; empty when
    // nothing is drawn.
    QRectF visibleBand() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<MarqueeController> controller_;
};
