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

constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

bool contains(const std::vector<QUuid>& ids, const QUuid& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

FeedbackQueue::FeedbackQueue(Setup setup, QObject* parent)
    : QObject(parent), file_(std::move(setup.file)), clock_(setup.clock ? setup.clock : &Clock::system())
{
    load();
}

FeedbackQueue& FeedbackQueue::shared()
{
    static FeedbackQueue* queue = new FeedbackQueue(Setup{defaultFile(), nullptr});
    return *queue;
}

std::optional<fs::path> FeedbackQueue::defaultFile()
{
    if (const std::optional<fs::path> folder = userdata::privateFolder())
        return *folder / fileName.toStdString();
    return std::nullopt;
}

QDateTime FeedbackQueue::now() const
{
    return clock_->wallNow().toUTC();
}

void FeedbackQueue::load()
{
    items_.clear();
    if (!file_)
        return;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(*file_, error)))
        return;
    const atomicfile::ReadResult read = atomicfile::readRegularFile(*file_, kMaxFileBytes);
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
    for (const QJsonValue& element : document.array()) {
        if (std::optional<QueuedFeedback> entry = QueuedFeedback::fromJson(element))
            items_.push_back(std::move(*entry));
        else
            fileNeedsSetAside_ = true;
    }
}

FeedbackQueue::Saved FeedbackQueue::save()
{
    if (!file_)
        return {};
    if (!userdata::makePrivateFolder(file_->parent_path()))
        return {false, QStringLiteral("cannot make the private folder ") + QString::fromStdString(file_->parent_path().string())};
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
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Indented);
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
