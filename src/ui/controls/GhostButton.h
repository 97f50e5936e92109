#pragma once

#include <QAbstractButton>

// The top bar's small outlined button: the title in quiet text on a faint
// rounded ground with a line border. It has no hover or pressed look.
class GhostButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit GhostButton(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
