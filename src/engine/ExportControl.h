#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

// One running export that can be told to stop. Each trim registers one while it
// writes; cancelExport() must be cheap and may be called from any thread.
class ExportSession {
public:
    virtual ~ExportSession() = default;
    virtual void cancelExport() = 0;
};

// The process-wide registry that lets the user cancel a running batch: one
// cancelled flag and the sessions currently exporting. Its mutex is a leaf
// lock held for a few instructions; sessions are told to cancel only after it
// is released, so a session finishing at that moment cannot deadlock with us.
class ExportControl {
public:
    static ExportControl& shared();

    // Clears the cancelled flag at the start of a batch. Registered sessions stay.
    void begin();
    // Sets the flag and cancels every registered session. The registry is not emptied.
    void cancel();
    bool isCancelled() const;

    // Adds the session unless the batch is already cancelled; false then.
    // Sessions are keyed by identity, so registering one twice keeps one entry.
    bool registerSession(const std::shared_ptr<ExportSession>& session);
    void unregisterSession(const ExportSession* session);

    ExportControl() = default;
    ExportControl(const ExportControl&) = delete;
    ExportControl& operator=(const ExportControl&) = delete;

private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
    std::unordered_map<const ExportSession*, std::shared_ptr<ExportSession>> sessions_;
};
