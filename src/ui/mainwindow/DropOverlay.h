#pragma once

#include <QRectF>
#include <QWidget>

// What covers the whole main window while files are dragged over it: the
// darkened window with a gold glow, a dashed gold frame 22 points inside
// the window's edges, and in the middle the drop emblem, "松开以导入", the
// formats the import takes and three pills that say what it does. It only
// draws: clicks and the drop itself reach the window's drop target beneath.
class DropOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr double frameInset = 22;
    static constexpr double frameRadius = 20;
    static constexpr double emblemWidth = 720;
    static constexpr double emblemHeight = 320;

    explicit DropOverlay(QWidget* parent = nullptr);

    // The dashed frame's outline (the stroke lies inside it).
    QRectF frameRect() const;
    // Where the centred column's parts go, for a view of the current size.
    struct Layout {
        QRectF emblem;
        QRectF title;
        QRectF subtitle;
        QList<QRectF> pills;
    };
    Layout columnLayout() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
