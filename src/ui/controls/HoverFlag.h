#pragma once

#include <QObject>

// Whether the pointer is over a control. Each button owns one, sets it as the
// pointer enters and leaves, and reads it while drawing; a rebuilt window
// makes fresh flags, all off.
class HoverFlag : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool on() const { return on_; }
    void setOn(bool value);

signals:
    // Sent before the value is stored, with the new value, also when it
    // does not change.
    void onWillChange(bool newValue);

private:
    bool on_ = false;
};
