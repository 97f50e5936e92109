#pragma once

#include "ui/controls/HoverFlag.h"

#include <QAbstractButton>

// The inspector's wide outlined button: the title centred across the full
// width, 32 points tall; brighter text, fill and a gold border while the
// pointer is over it. Disabling and dimming are the caller's.
class GhostWideButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit GhostWideButton(const QString& title, QWidget* parent = nullptr);

    HoverFlag& hover() { return hover_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    HoverFlag hover_;
};
