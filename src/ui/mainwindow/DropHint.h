#pragma once

#include <QWidget>

// What the window shows over everything while files are dragged over it,
// until the full drop overlay takes its place: the dimmed window, a dashed
// gold frame and "松开以导入". It takes no input: the drop reaches the
// window's drop target beneath it.
class DropHint : public QWidget {
    Q_OBJECT

public:
    explicit DropHint(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
