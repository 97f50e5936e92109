#pragma once

#include <QObject>
#include <functional>

// A view's refresh, run once on the next turn of the event loop however many
// times it is asked for before then. The model's signals come before the new
// value is stored, so a view that reads the model on a signal asks for this
// instead and reads it once it is. A pending refresh is dropped with `owner`.
class QueuedRefresh {
public:
    QueuedRefresh(QObject* owner, std::function<void()> refresh);
    QueuedRefresh(const QueuedRefresh&) = delete;
    QueuedRefresh& operator=(const QueuedRefresh&) = delete;

    void request();

private:
    QObject* owner_;
    std::function<void()> refresh_;
    bool queued_ = false;
};
