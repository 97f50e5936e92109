#pragma once

#include "ui/controls/HoverFlag.h"

#include <QAbstractButton>

class QGraphicsDropShadowEffect;

// The timeline toolbar's cut button: scissors and "剪切", 24 points tall,
// sized to its label; a gold gradient with a gold glow while the pointer is
// over it. It looks up its own label and tooltip.
class CutButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CutButton(QWidget* parent = nullptr);

    HoverFlag& hover() { return hover_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The colour the label is drawn in now.
    QColor labelColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void hoverChanging(bool hovered);

    HoverFlag hover_;
    QGraphicsDropShadowEffect* glow_;
};
