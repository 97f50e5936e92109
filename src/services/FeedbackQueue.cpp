#include "services/FeedbackQueue.h"

#include "system/AtomicFile.h"
#include "system/Clock.h"
#include "system/Files.h"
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

FeedbackQueue::FeedbackQueue(Setup setup, QObject* parent)
    : QObject(parent)
    , locate_(std::move(setup.locate))
    , clock_(setup.clock ? setup.clock : &Clock::system())
    , maxFileBytes_(setup.maxFileBytes)
{
    if (!locate_)
        return;
    const fs::path target = locate_();
    if (userdata::makePrivateFolder(target.parent_path()))
        adopt(target);
}

FeedbackQueue& FeedbackQueue::shared()
{
    static FeedbackQueue* queue = new FeedbackQueue(Setup{&FeedbackQueue::defaultFile, nullptr});
    return *queue;
}

fs::path FeedbackQueue::defaultFile()
{
    return userdata::folderPath() / fileName.toStdString();
}

QDateTime FeedbackQueue::now() const
{
    return clock_->wallNow().toUTC();
}

void FeedbackQueue::adopt(const fs::path& target)
{
    file_ = target;
    fileNeedsSetAside_ = false;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(target, error)))
        return;
    const atomicfile::ReadResult read = atomicfile::readRegularFile(target, maxFileBytes_);
    if (!read) {
        fileNeedsSetAside_ = true;
        return;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*read.bytes), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        fileNeedsSetAside_ = true;
        return;
    }
    // One damaged element costs only itself.
    std::vector<QueuedFeedback> stored;
    for (const QJsonValue& element : document.array()) {
        if (std::optional<QueuedFeedback> entry = QueuedFeedback::fromJson(element))
            stored.push_back(std::move(*entry));
        else
            fileNeedsSetAside_ = true;
    }
    // The file's messages are older than any held here.
    for (QueuedFeedback& entry : items_) {
        if (std::none_of(stored.begin(), stored.end(), [&](const QueuedFeedback& other) { return other.id == entry.id; }))
            stored.push_back(std::move(entry));
    }
    items_ = std::move(stored);
}

FeedbackQueue::Saved FeedbackQueue::save()
{
    if (!locate_)
        return {false, QStringLiteral("there is no place to keep the feedback queue")};
    const fs::path target = locate_();
    if (!userdata::makePrivateFolder(target.parent_path()))
        return {false, QStringLiteral("the private data folder ") + QString::fromStdString(target.parent_path().string())
                           + QStringLiteral(" cannot be used")};
    // A folder usable only now may already hold messages of earlier runs.
    if (file_ != target)
        adopt(target);
    if (fileNeedsSetAside_) {
        std::error_code error;
        if (fs::exists(fs::symlink_status(*file_, error))) {
            const files::MovedAside moved = files::moveAside(*file_);
            if (moved.movedTo.empty())
                return {false, QStringLiteral("cannot move the unreadable queue file aside: ")
                                   + QString::fromStdString(files::errnoText(moved.error))};
        }
        fileNeedsSetAside_ = false;
    }
    QJsonArray array;
    for (const QueuedFeedback& entry : items_)
        array.append(entry.toJson());
    const QJsonDocument document(array);
    // Never a file the next start would refuse to read: the indented form
    // while it fits, else the compact one, else nothing.
    QByteArray bytes = document.toJson(QJsonDocument::Indented);
    if (std::size_t(bytes.size()) > maxFileBytes_)
        bytes = document.toJson(QJsonDocument::Compact);
    if (std::size_t(bytes.size()) > maxFileBytes_)
        return {false, QStringLiteral("the feedback queue would grow past ") + megabytes(maxFileBytes_)};
    atomicfile::WriteOptions options;
    options.mode = 0600;
    const atomicfile::WriteResult written
        = atomicfile::write(*file_, std::string_view(bytes.constData(), std::size_t(bytes.size())), options);
    if (!written)
        return {false, QString::fromStdString(written.error)};
    return {};
}

FeedbackQueue::Saved FeedbackQueue::enqueue(const FeedbackPayload& payload)
{
    items_.push_back(QueuedFeedback{QUuid::createUuid(), now(), 0, payload});
    Saved saved = save();
    if (!saved) {
        items_.pop_back();
        return saved;
    }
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
    // By identity on the current list: entries queued during the flush stay.
    bool changed = false;
    if (!finished->delivered.empty()) {
        std::erase_if(items_, [&](const QueuedFeedback& entry) { return contains(finished->delivered, entry.id); });
        changed = true;
    }
    for (QueuedFeedback& entry : items_) {
        if (contains(finished->failed, entry.id)) {
            ++entry.attempts;
            changed = true;
        }
    }
    if (changed)
        (void)save(); // the list in memory stays authoritative; the next save retries
    lastSyncAt_ = now();
    if (finished->failed.empty())
        lastError_.reset();
    const FlushResult result{int(finished->delivered.size()), int(finished->failed.size())};
    if (finished->done)
        finished->done(result);
    emit flushed(result.sent, result.failed);
    startNextFlush();
}
