#pragma once

#include <QWidget>

class QLabel;

// The switch of a ToggleRow: a 30 × 17 capsule with a knob; a click inverts it.
class ToggleSwitch : public QWidget {
    Q_OBJECT

public:
    explicit ToggleSwitch(bool on = false, QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    // Shows `on` without announcing it (the owner of the value calls this).
    void setOn(bool on);
    QSize sizeHint() const override { return {30, 17}; }

signals:
    // A click inverted the switch.
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool on_;
};

// A settings row: the title on the left, the switch on the right. The value
// belongs to the caller: `toggled` reports a click, `setOn` shows the
// caller's value. The title is not clickable.
class ToggleRow : public QWidget {
    Q_OBJECT

public:
    ToggleRow(const QString& title, bool on, QWidget* parent = nullptr);

    bool isOn() const;
    void setOn(bool on);
    ToggleSwitch* toggleSwitch() const { return switch_; }
    QLabel* titleLabel() const { return title_; }

signals:
    void toggled(bool on);

private:
    QLabel* title_;
    ToggleSwitch* switch_;
};
