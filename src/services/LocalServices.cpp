/*
 * Serves the update check from a file and feedback from the local queue, behind the same
 * interfaces as the network variants. Results go through later(), so a callback runs after the
 * call that asked for it has returned. The update file is read during the call itself; the enqueue
 * waits for the queued turn.
 */
#include "services/LocalServices.h"

#include "system/AtomicFile.h"
#include "services/FeedbackQueue.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>

namespace {

// Answers on the next turn of the main loop, as the network variants do.
void later(std::function<void()> task)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

UpdateService::Reply readUpdateFile(const std::filesystem::path& file, const QString& currentVersion)
{
    const atomicfile::ReadResult read = atomicfile::readRegularFile(file, std::size_t{1} << 20);
    if (!read)
        return {};
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*read.bytes), &parseError);
    QString reason;
    std::optional<UpdateInfo> info;
    if (parseError.error != QJsonParseError::NoError)
        reason = parseError.errorString();
    else if (!document.isObject())
        reason = QStringLiteral("not a JSON object");
    else
        info = UpdateInfo::fromJson(document.object(), &reason);
    // `reason` holds the parser's text, our own for a document such as [], or the one set by
    // UpdateInfo::fromJson().
    if (!info)
        return {std::nullopt, ServiceFailure(reason)};
    // Compared as plain text, so an older version in the file is reported as well.
    if (info->version == currentVersion)
        return {};
    return {std::move(info), std::nullopt};
}

} // namespace

void LocalUpdateService::checkForUpdate(const QString& currentVersion, Done done)
{
    Reply reply = file_ ? readUpdateFile(*file_, currentVersion) : Reply{};
    later([done = std::move(done), reply = std::move(reply)] { done(reply); });
}

void LocalFeedbackService::submit(const FeedbackPayload& payload, Done done)
{
    // The QPointer turns null if the queue is destroyed before the queued task runs; the task then
    // answers with a failure.
    QPointer<FeedbackQueue> queue = queue_ ? queue_ : &FeedbackQueue::shared();
    later([queue, payload, done = std::move(done)] {
        if (!queue) {
            done(ServiceFailure(QStringLiteral("反馈队列不可用")));
            return;
        }
        const FeedbackQueue::Saved saved = queue->enqueue(payload);
        if (saved)
            done(std::nullopt);
        else
            done(ServiceFailure(saved.error));
    });
}
