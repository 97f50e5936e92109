#pragma once

#include <QWidget>

// The faint rounded ground and one-point border that an input of the
// settings pages sits in (the naming field, the destination chooser).
class FieldFrame : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};
