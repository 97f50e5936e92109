#pragma once

#include <QObject>
#include <cstdint>

// A change counter of the timeline's geometry. The timeline redraws when it
// moves, so zooming and scrolling never notify the whole model's observers.
class ZoomTick : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    int64_t v() const { return v_; }
    void setV(int64_t value);
    void bump() { setV(v_ + 1); }

signals:
    // Sent before the value is stored, also when it does not change.
    void vWillChange(int64_t newValue);

private:
    int64_t v_ = 0;
};
