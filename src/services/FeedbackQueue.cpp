#include "services/FeedbackQueue.h"

#include "system/AtomicFile.h"
#include "system/Clock.h"
#include "system/Files.h"
#include "system/FolderLock.h"
#include "system/UserDataFolder.h"
#include "services/Services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <algorithm>
#include <cerrno>

namespace fs = std::filesystem;

namespace {

bool contains(const std::vector<QUuid>& ids, const QUuid& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

QString megabytes(std::size_t bytes)
{
    return QString::number(double(bytes) / double(1 << 20), 'f', 1) + QStringLiteral(" MB");
}

} // namespace

namespace {

// The lock beside the queue file that every read-merge-write holds: the file
// itself is replaced at each write, so it cannot carry the lock.
constexpr const char* kLockFileName = ".feedback-queue.lock";
// A write holds the lock for one read and one rewrite of the file.
constexpr std::chrono::milliseconds kLockWait{5000};
constexpr std::chrono::milliseconds kLockSpacing{1};

// What the queue file holds at one moment.
struct FileContents {
    std::vector<QueuedFeedback> items;
    // Bytes or elements the queue could not read: the file is moved aside,
    // never written over.
    bool damaged = false;
    // Something the queue must not touch is in the file's place.
    std::optional<QString> refusal;
};

FileContents readQueueFile(const fs::path& target, std::size_t maxFileBytes)
{
    FileContents contents;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (!fs::exists(status))
        return contents;
    if (fs::is_directory(status)) {
        contents.refusal = QStringLiteral("a folder is in the place of ") + QString::fromStdString(target.string());
        return contents;
    }
    const atomicfile::ReadResult read = atomicfile::readRegularFile(target, maxFileBytes);
    if (!read) {
        contents.damaged = true;
        return contents;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*read.bytes), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        contents.damaged = true;
        return contents;
    }
    // One damaged element costs only itself.
    for (const QJsonValue& element : document.array()) {
        if (std::optional<QueuedFeedback> entry = QueuedFeedback::fromJson(element))
            contents.items.push_back(std::move(*entry));
        else
            contents.damaged = true;
    }
    return contents;
}

bool holds(const std::vector<QueuedFeedback>& items, const QUuid& id)
{
    return std::any_of(items.begin(), items.end(), [&](const QueuedFeedback& entry) { return entry.id == id; });
}

} // namespace

void FeedbackQueue::Change::append(const Change& later)
{
    added.insert(added.end(), later.added.begin(), later.added.end());
    removed.insert(removed.end(), later.removed.begin(), later.removed.end());
    attempted.insert(attempted.end(), later.attempted.begin(), later.attempted.end());
}

bool FeedbackQueue::Change::empty() const
{
    return added.empty() && removed.empty() && attempted.empty();
}

std::vector<QueuedFeedback> FeedbackQueue::Change::appliedTo(std::vector<QueuedFeedback> items) const
{
    for (const QueuedFeedback& entry : added)
        if (!holds(items, entry.id))
            items.push_back(entry);
    std::erase_if(items, [&](const QueuedFeedback& entry) { return contains(removed, entry.id); });
    for (const QUuid& id : attempted)
        for (QueuedFeedback& entry : items)
            if (entry.id == id)
                ++entry.attempts;
    return items;
}

FeedbackQueue::FeedbackQueue(Setup setup, QObject* parent)
    : QObject(parent)
    , locate_(std::move(setup.locate))
    , clock_(setup.clock ? setup.clock : &Clock::system())
    , maxFileBytes_(setup.maxFileBytes)
{
    if (!locate_)
        return;
    const fs::path target = locate_();
    if (!userdata::makePrivateFolder(target.parent_path()))
        return;
    // Read without the lock: every write replaces the file whole, so a
    // reader sees one write or the next, never a mix.
    file_ = target;
    items_ = readQueueFile(target, maxFileBytes_).items;
}

namespace {

std::optional<fs::path>& sharedFileOverride()
{
    static std::optional<fs::path> file;
    return file;
}

} // namespace

FeedbackQueue& FeedbackQueue::shared()
{
    static FeedbackQueue* queue = new FeedbackQueue(Setup{&FeedbackQueue::sharedFile, nullptr});
    return *queue;
}

void FeedbackQueue::useSessionFile(const fs::path& file)
{
    sharedFileOverride() = file;
}

fs::path FeedbackQueue::sharedFile()
{
    return sharedFileOverride().value_or(defaultFile());
}

fs::path FeedbackQueue::defaultFile()
{
    return userdata::folderPath() / fileName.toStdString();
}

QDateTime FeedbackQueue::now() const
{
    return clock_->wallNow().toUTC();
}

FeedbackQueue::Saved FeedbackQueue::save(const Change& change, bool keepUnwritten)
{
    Change wanted = unwritten_;
    wanted.append(change);
    const auto refuse = [&](QString error) -> Saved {
        if (keepUnwritten) {
            // Written with the next change that reaches the file.
            unwritten_ = wanted;
            items_ = change.appliedTo(std::move(items_));
        }
        return {false, std::move(error)};
    };
    if (!locate_)
        return refuse(QStringLiteral("there is no place to keep the feedback queue"));
    const fs::path target = locate_();
    if (!userdata::makePrivateFolder(target.parent_path()))
        return refuse(QStringLiteral("the private data folder ") + QString::fromStdString(target.parent_path().string())
                      + QStringLiteral(" cannot be used"));

    // Another process (a second instance, a self-test) may write the same
    // queue: under the lock, the file is read again and this process's
    // change is applied to what it holds now, so neither loses the other's
    // messages and nothing sent and removed comes back. Where the file
    // system cannot lock at all, the write goes ahead unlocked.
    files::FolderLock lock(target.parent_path(), kLockFileName);
    if (lock.state() == files::FolderLock::State::heldElsewhere && !lock.waitUntilHeld(kLockWait, kLockSpacing))
        return refuse(QStringLiteral("the feedback queue is busy in another process"));

    FileContents current = readQueueFile(target, maxFileBytes_);
    if (current.refusal)
        return refuse(*current.refusal);
    if (file_ != target) {
        // A folder usable only now may already hold messages of earlier
        // runs; those held here go after them.
        Change carried;
        for (const QueuedFeedback& entry : items_)
            carried.added.push_back(entry);
        carried.append(wanted);
        wanted = std::move(carried);
        file_ = target;
    }
    std::vector<QueuedFeedback> merged = wanted.appliedTo(std::move(current.items));

    if (current.damaged) {
        std::error_code error;
        if (fs::exists(fs::symlink_status(target, error))) {
            const files::MovedAside moved = files::moveAside(target);
            if (moved.movedTo.empty())
                return refuse(QStringLiteral("cannot move the unreadable queue file aside: ")
                              + QString::fromStdString(files::errnoText(moved.error)));
        }
    }
    QJsonArray array;
    for (const QueuedFeedback& entry : merged)
        array.append(entry.toJson());
    const QJsonDocument document(array);
    // Never a file the next start would refuse to read: the indented form
    // while it fits, else the compact one, else nothing.
    QByteArray bytes = document.toJson(QJsonDocument::Indented);
    if (std::size_t(bytes.size()) > maxFileBytes_)
        bytes = document.toJson(QJsonDocument::Compact);
    if (std::size_t(bytes.size()) > maxFileBytes_)
        return refuse(QStringLiteral("the feedback queue would grow past ") + megabytes(maxFileBytes_));
    atomicfile::WriteOptions options;
    options.mode = 0600;
    const atomicfile::WriteResult written
        = atomicfile::write(target, std::string_view(bytes.constData(), std::size_t(bytes.size())), options);
    if (!written)
        return refuse(QString::fromStdString(written.error));
    items_ = std::move(merged);
    unwritten_ = {};
    return {};
}

FeedbackQueue::Saved FeedbackQueue::enqueue(const FeedbackPayload& payload)
{
    Change change;
    change.added.push_back(QueuedFeedback{QUuid::createUuid(), now(), 0, payload});
    // A message that cannot be written is not kept: the caller still has it.
    Saved saved = save(change, false);
    if (saved)
        emit enqueued();
    return saved;
}

void FeedbackQueue::flush(std::shared_ptr<FeedbackService> service, FlushDone done)
{
    auto request = std::make_unique<Flush>();
    request->service = std::move(service);
    request->done = std::move(done);
    waiting_.push_back(std::move(request));
    if (!running_)
        startNextFlush();
}

void FeedbackQueue::startNextFlush()
{
    if (running_ || waiting_.empty())
        return;
    running_ = std::move(waiting_.front());
    waiting_.pop_front();
    running_->snapshot = items_;
    if (running_->snapshot.empty() || !running_->service) {
        // Nothing to send: nothing written, the last error kept.
        lastSyncAt_ = now();
        std::unique_ptr<Flush> finished = std::move(running_);
        if (finished->done)
            finished->done({});
        emit flushed(0, 0);
        startNextFlush();
        return;
    }
    sendNext();
}

void FeedbackQueue::sendNext()
{
    Flush& flush = *running_;
    if (flush.next >= flush.snapshot.size()) {
        finishFlush();
        return;
    }
    // Copies: a service that answers at once may end this flush (and free
    // its snapshot and service) before submit returns.
    const FeedbackPayload payload = flush.snapshot[flush.next].payload;
    const QUuid id = flush.snapshot[flush.next].id;
    const std::shared_ptr<FeedbackService> service = flush.service;
    QPointer<FeedbackQueue> self(this);
    Flush* owner = running_.get();
    auto answered = std::make_shared<bool>(false);
    service->submit(payload, [self, owner, id, answered](std::optional<ServiceFailure> failure) {
        // A service that answers twice, or after the queue or this flush
        // has gone, changes nothing.
        if (*answered || !self || self->running_.get() != owner)
            return;
        *answered = true;
        if (failure) {
            owner->failed.push_back(id);
            self->lastError_ = failureText(*failure);
        } else {
            owner->delivered.push_back(id);
        }
        ++owner->next;
        self->sendNext();
    });
}

void FeedbackQueue::finishFlush()
{
    std::unique_ptr<Flush> finished = std::move(running_);
    // By identity on what the file holds: entries queued during the flush,
    // here or by another process, stay.
    Change change;
    change.removed = finished->delivered;
    change.attempted = finished->failed;
    if (!change.empty())
        (void)save(change, true); // kept in memory and written with the next change that reaches the file
    lastSyncAt_ = now();
    if (finished->failed.empty())
        lastError_.reset();
    const FlushResult result{int(finished->delivered.size()), int(finished->failed.size())};
    if (finished->done)
        finished->done(result);
    emit flushed(result.sent, result.failed);
    startNextFlush();
}
