/*
 * Paints the latest image of a snapshot and follows its change signal, while a demand held as a
 * member lasts as long as the view.
 */
#include "ui/timeline/SnapshotView.h"

#include <QPainter>

SnapshotView::SnapshotView(TimelineSnapshot& snapshot, QWidget* parent)
    : QWidget(parent), demand_(std::make_unique<TimelineSnapshot::Demand>(snapshot))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setImage(snapshot.image());
    connect(&snapshot, &TimelineSnapshot::imageChanged, this, [this, &snapshot] { setImage(snapshot.image()); });
}

SnapshotView::~SnapshotView() = default;

void SnapshotView::setImage(const QImage& image)
{
    // Equal cache keys mean the same shared image data, so no pixels are compared and no repaint
    // is requested.
    if (image.cacheKey() == image_.cacheKey())
        return;
    image_ = image;
    ++imageSets_;
    update();
}

void SnapshotView::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image_);
}
