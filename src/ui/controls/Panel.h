#pragma once

#include <QPointer>
#include <QWidget>

class PanelBorder;

// A rounded container: the theme's panel colour behind its content and,
// unless switched off, a one-point line border drawn over the content.
// NOBORDER=1 in the environment (read at every paint) drops every border.
class Panel : public QWidget {
    Q_OBJECT

public:
    explicit Panel(double radius = 13, bool border = true, QWidget* parent = nullptr);

    double radius() const { return radius_; }
    bool border() const { return border_; }
    // Whether the border is drawn now: asked for and not switched off.
    bool drawsBorder() const;

    // Puts `content` in the panel, filling it; the previous content is
    // deleted. Null leaves the panel empty.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double radius_;
    bool border_;
    QPointer<QWidget> content_;
    PanelBorder* borderView_;
};
