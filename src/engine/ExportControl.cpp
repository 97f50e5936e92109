/*
 * Registering and cancelling share one mutex, so a session that starts as the batch is cancelled
 * is either refused by registerSession or already in the map when cancel() copies it.
 */
#include "engine/ExportControl.h"

#include <vector>

ExportControl& ExportControl::shared()
{
    static ExportControl instance;
    return instance;
}

void ExportControl::begin()
{
    std::lock_guard guard(lock_);
    cancelled_ = false;
}

void ExportControl::cancel()
{
    // These shared pointers keep each session alive through its cancelExport(), even if it is
    // unregistered once the lock is released.
    std::vector<std::shared_ptr<ExportSession>> running;
    {
        std::lock_guard guard(lock_);
        cancelled_ = true;
        running.reserve(sessions_.size());
        for (const auto& entry : sessions_)
            running.push_back(entry.second);
    }
    for (const auto& session : running)
        session->cancelExport();
}

bool ExportControl::isCancelled() const
{
    std::lock_guard guard(lock_);
    return cancelled_;
}

bool ExportControl::registerSession(const std::shared_ptr<ExportSession>& session)
{
    std::lock_guard guard(lock_);
    if (cancelled_)
        return false;
    sessions_.emplace(session.get(), session);
    return true;
}

void ExportControl::unregisterSession(const ExportSession* session)
{
    std::lock_guard guard(lock_);
    sessions_.erase(session);
}
