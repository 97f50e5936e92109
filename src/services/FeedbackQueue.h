#pragma once

#include "services/FeedbackRecords.h"

#include <QObject>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class FeedbackService;

// The messages written on the feedback page that have not been delivered
// yet, kept in "feedback-queue.json" in the private per-user data folder
// (JSON with sorted keys, mode 0600, written to a temporary file and
// renamed). A message is queued only once it is in that file: while the
// folder cannot be used (a link to a disk not mounted, a file in its place,
// another user's folder) messages are refused, never kept in memory alone
// nor put in a shared temporary folder, since they hold contact details.
// The file is looked for again at every write, so a folder that becomes
// usable later is used, and what it already held is read first.
//
// Other processes may share the file (a second instance on another data
// folder): every write takes a lock beside it, reads it again and applies
// only this process's change, an added message or the removals and failed
// attempts of a flush, by identity. `items` shows the file as the last
// write left it.
//
// Main thread only. A flush sends the queued messages one by one through a
// FeedbackService; one flush runs at a time, later requests wait their turn.
class FeedbackQueue : public QObject {
    Q_OBJECT

public:
    static inline const QString fileName = QStringLiteral("feedback-queue.json");

    // The largest queue file read; no larger one is ever written.
    static constexpr std::size_t defaultMaxFileBytes = std::size_t{64} << 20;

    struct Setup {
        // Where the queue file belongs, asked again before every write; its
        // folder is made private on the way. None: every message is refused.
        std::function<std::filesystem::path()> locate;
        // Gives the creation time of entries; none: the system clock.
        const Clock* clock = nullptr;
        std::size_t maxFileBytes = defaultMaxFileBytes;
    };

    struct Saved {
        bool ok = true;
        QString error; // why the file could not be written
        explicit operator bool() const { return ok; }
    };

    struct FlushResult {
        int sent = 0;
        int failed = 0;
        bool operator==(const FlushResult&) const = default;
    };
    using FlushDone = std::function<void(FlushResult)>;

    // Reads the file at once when its folder can be used, else at the first
    // write that finds it usable. Elements that cannot be read are skipped;
    // the file they came from is moved aside before the queue is next
    // written. A folder in the file's place is never touched: writes fail.
    explicit FeedbackQueue(Setup setup, QObject* parent = nullptr);

    // The process's queue, over sharedFile(), made on first use.
    static FeedbackQueue& shared();
    // fileName in the per-user data folder, whether that folder can be used
    // or not; nothing is created.
    static std::filesystem::path defaultFile();
    // Before the first use of shared(): its file lies at `file` instead of
    // defaultFile() (a development session's own queue).
    static void useSessionFile(const std::filesystem::path& file);
    // The file of shared(): the session's, else defaultFile().
    static std::filesystem::path sharedFile();

    const std::vector<QueuedFeedback>& items() const { return items_; }
    int pendingCount() const { return int(items_.size()); }
    // When the last flush ended, and the failure of its last failed message
    // (cleared by a flush without failures). Kept in memory only.
    const std::optional<QDateTime>& lastSyncAt() const { return lastSyncAt_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    // The file whose messages the queue holds; none until its folder could be used.
    const std::optional<std::filesystem::path>& file() const { return file_; }
    bool isFlushing() const { return bool(running_); }

    // Appends a message with a fresh identity and rewrites the file. When
    // the file cannot be written (no usable folder, a failed write, a queue
    // that would outgrow the file size the queue reads) the message is not
    // kept (the caller still holds it) and the reason comes back.
    Saved enqueue(const FeedbackPayload& payload);

    // Tries every message queued when the flush starts, once each, in order:
    // delivered ones leave the queue, failed ones count one more attempt.
    // Messages enqueued meanwhile are left for the next flush. When a flush
    // is running, this one starts after it (so no message is sent twice).
    // `done` runs on the main thread with the counts.
    void flush(std::shared_ptr<FeedbackService> service, FlushDone done = {});

signals:
    // After a message was queued and written.
    void enqueued();
    // After a flush ended.
    void flushed(int sent, int failed);

private:
    struct Flush {
        std::shared_ptr<FeedbackService> service;
        FlushDone done;
        std::vector<QueuedFeedback> snapshot;
        std::size_t next = 0;
        std::vector<QUuid> delivered;
        std::vector<QUuid> failed;
    };

    // What this process did to the queue, by identity. A write applies it to
    // what the file holds at that moment instead of writing the list held
    // here, which another process may have changed since.
    struct Change {
        std::vector<QueuedFeedback> added;
        std::vector<QUuid> removed;
        std::vector<QUuid> attempted; // one more failed attempt per occurrence
        void append(const Change& later);
        bool empty() const;
        std::vector<QueuedFeedback> appliedTo(std::vector<QueuedFeedback> items) const;
    };

    // Reads the file again under its lock, applies the change (after any
    // earlier one that could not be written) and writes the result, which
    // `items` then shows. When the write fails, keepUnwritten keeps the
    // change for the next write; otherwise it is dropped.
    Saved save(const Change& change, bool keepUnwritten);
    void startNextFlush();
    void sendNext();
    void finishFlush();
    QDateTime now() const;

    std::function<std::filesystem::path()> locate_;
    std::optional<std::filesystem::path> file_;
    const Clock* clock_;
    std::size_t maxFileBytes_;
    std::vector<QueuedFeedback> items_;
    std::optional<QDateTime> lastSyncAt_;
    std::optional<QString> lastError_;
    // Changes of a flush whose write failed.
    Change unwritten_;
    std::unique_ptr<Flush> running_;
    std::deque<std::unique_ptr<Flush>> waiting_;
};
