/*
 * Posts at most one refresh at a time to the owner's event loop.
 */
#include "ui/controls/QueuedRefresh.h"

QueuedRefresh::QueuedRefresh(QObject* owner, std::function<void()> refresh)
    : owner_(owner), refresh_(std::move(refresh))
{
}

void QueuedRefresh::request()
{
    if (queued_)
        return;
    queued_ = true;
    QMetaObject::invokeMethod(
        owner_,
        [this] {
            // Cleared first, so a request made during the refresh queues another one.
            queued_ = false;
            refresh_();
        },
        Qt::QueuedConnection);
}
