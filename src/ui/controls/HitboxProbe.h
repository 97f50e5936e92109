#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A debugging aid for hit-testing work: with HITBOX set to exactly "1", a
// view is outlined along the inside of its bounds (a 1.5-point stroke in its
// colour) and named at its top-left corner in the 9-point system font,
// padded by 2 points, so a screenshot shows which view covers which area.
// The drawing lies over the view's own children (a view that its children
// cover whole, as the timeline body is by its canvas, would hide it
// otherwise) and takes no mouse input, so hit tests and clicks find exactly
// what they would without it.
class HitboxProbe : public QWidget {
    Q_OBJECT

public:
    static constexpr double strokeWidth = 1.5;
    static constexpr double labelPoints = 9;
    static constexpr int labelPadding = 2;

    // Outlines and names `view` when HITBOX is exactly "1" (read now) and
    // answers the drawing; otherwise draws nothing and answers null.
    static HitboxProbe* apply(QWidget* view, const QColor& color, const QString& name);

    QColor color() const { return color_; }
    QString name() const { return name_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HitboxProbe(QWidget* view, const QColor& color, const QString& name);

    QColor color_;
    QString name_;
};
