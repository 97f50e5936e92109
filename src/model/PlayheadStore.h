#pragma once

#include <QObject>

// The playhead time of the current source, in seconds. It changes up to 30
// times a second during playback, so it lives outside the model: only its own
// observers are told. AppState's playhead setter is its only writer and skips
// unchanged values itself.
class PlayheadStore : public QObject {
    Q_OBJECT
public:
    static PlayheadStore& shared();

    double value() const { return value_; }
    void setValue(double newValue);

signals:
    // Sent before the value is stored.
    void valueWillChange(double newValue);

private:
    PlayheadStore() = default;
    double value_ = 0;
};
