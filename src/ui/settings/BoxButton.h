#pragma once

#include <QAbstractButton>

// The Data page's plain button: its text in a faint rounded box with a line
// border, 28 points high; quieter text while disabled.
class BoxButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit BoxButton(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
