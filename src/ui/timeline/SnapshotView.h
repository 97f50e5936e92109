#pragma once

#include "ui/timeline/TimelineSnapshot.h"

#include <QImage>
#include <QWidget>
#include <memory>

// Shows a snapshot picture at its natural size (in points: the image's device
// pixel ratio is kept), hanging from the top-left corner and clipped to the
// view. The timeline lays it over its body, without mouse input, while the
// snapshot is shown. While the view exists it holds a demand on its snapshot,
// so captures are rendered only when there is a view to show them.
class SnapshotView : public QWidget {
    Q_OBJECT
public:
    explicit SnapshotView(TimelineSnapshot& snapshot, QWidget* parent = nullptr);
    ~SnapshotView() override;

    // Does nothing when the view already shows this same picture.
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    int imageSets() const { return imageSets_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<TimelineSnapshot::Demand> demand_;
    QImage image_;
    int imageSets_ = 0;
};
