/*
 * Downloads a file on a worker thread, hashing and writing each chunk as it arrives. start() makes
 * the thread and the object, run() sets up the transfer inside that thread, and the outcome leaves
 * through finish() and report_. Handlers that stop the transfer put their reason in failure_ and
 * abort; the finished handler alone turns that into a Result. After the report the thread quits,
 * which deletes the object and, unless the download succeeded, its temporary file.
 */
#include "services/PackageDownload.h"

#include "services/ServiceError.h"
#include "system/Sha256.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryFile>
#include <QThread>

namespace {

// A package may come a little larger than announced before the transfer is
// stopped: enough to name the real size in the error for a small
// difference, never an unbounded file.
constexpr int64_t kOverrunAllowance = 1 << 20;

// Qt ends a transfer that stays silent past its limit as if it were
// aborted ("Operation canceled"); this class aborts only after naming the
// failure itself, so a cancel with no failure named is the limit.
bool timedOut(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
}

} // namespace

void PackageDownload::start(Request request, QObject* context, Done done)
{
    auto* thread = new QThread;
    auto* download = new PackageDownload(std::move(request));
    // Done before the thread starts, so that run() and the reply's handlers execute on the worker.
    // An object can only be moved while it has no parent.
    download->moveToThread(thread);
    QPointer<QObject> weakContext(context);
    download->report_ = [thread, weakContext, done](Result result) {
        // Back on the caller's thread; the worker thread ends and cleans up.
        if (weakContext)
            QMetaObject::invokeMethod(weakContext.data(), [done, result] { done(result); }, Qt::QueuedConnection);
        else if (!result.temporaryPath.isEmpty())
            QFile::remove(result.temporaryPath);
        // Leaves the event loop; the finished signal then triggers the two deleteLater() calls
        // connected below.
        thread->quit();
    };
    QObject::connect(thread, &QThread::finished, download, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QObject::connect(thread, &QThread::started, download, &PackageDownload::run);
    thread->start();
}

PackageDownload::PackageDownload(Request request) : request_(std::move(request)) {}

PackageDownload::~PackageDownload()
{
    delete digest_;
}

void PackageDownload::run()
{
    // Made here and not in the constructor, which runs on the caller's thread: the manager and its
    // replies must live in the thread that uses them.
    network_ = new QNetworkAccessManager(this);
    // Under this policy Qt holds each redirect until redirectAllowed() is emitted, which gives the
    // handler below its say on the target.
    network_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    // QTemporaryFile replaces XXXXXX with random characters, so the prefix ".app.zip" gives a name
    // like ".app.zip.k3TbQz.part". Being in the destination folder, the file can later be renamed
    // without a copy.
    file_ = new QTemporaryFile(request_.folder + QLatin1Char('/') + request_.temporaryPrefix
                                   + QStringLiteral(".XXXXXX.part"),
                               this);
    if (!file_->open()) {
        // No request exists yet, which is why finish() tests reply_ before using it.
        finish(Result{false, {}, 0, {}, QStringLiteral("无法创建临时文件：") + file_->errorString()});
        return;
    }
    digest_ = new Sha256;

    QNetworkRequest request(request_.address);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(request_.timeoutMilliseconds);
    reply_ = network_->get(request);

    connect(reply_, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        // Without an `allowed` function every redirect is refused.
        if (request_.allowed && request_.allowed(target)) {
            emit reply_->redirectAllowed();
            return;
        }
        // Set before abort(), which emits finished at once: with failure_ still empty, the handler
        // would take the cancel for a time-out.
        failure_ = QStringLiteral("下载地址被重定向到不安全的地址");
        reply_->abort();
    });
    connect(reply_, &QNetworkReply::readyRead, this, [this] {
        const QByteArray chunk = reply_->readAll();
        received_ += chunk.size();
        // An announced size of 10,000,000 bytes stops the transfer once more than 11,048,576 have
        // come. An expectedSize of 0 switches this limit off.
        if (request_.expectedSize > 0 && received_ > request_.expectedSize + kOverrunAllowance) {
            failure_ = QStringLiteral("文件大小不符（应为 %1 字节，实际 %2）").arg(request_.expectedSize).arg(received_);
            reply_->abort();
            return;
        }
        digest_->update(chunk.constData(), size_t(chunk.size()));
        if (file_->write(chunk) != chunk.size()) {
            failure_ = QStringLiteral("写入临时文件失败：") + file_->errorString();
            reply_->abort();
        }
    });
    connect(reply_, &QNetworkReply::finished, this, [this] {
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int httpStatus = status.isValid() ? status.toInt() : 0;
        // A reason named by an earlier handler is kept; the status and the cancel error seen here
        // would only hide it.
        if (failure_.isEmpty()) {
            if (httpStatus != 0 && (httpStatus < 200 || httpStatus > 299))
                failure_ = QStringLiteral("服务器返回异常（HTTP %1）").arg(httpStatus);
            else if (reply_->error() != QNetworkReply::NoError)
                failure_ = QStringLiteral("下载失败：")
                           + (timedOut(reply_->error()) ? timeoutText(request_.timeoutMilliseconds)
                                                        : reply_->errorString());
            else if (!file_->flush())
                failure_ = QStringLiteral("写入临时文件失败：") + file_->errorString();
        }
        if (!failure_.isEmpty()) {
            finish(Result{false, {}, received_, {}, failure_});
            return;
        }
        Result result{true, file_->fileName(), received_, QString::fromStdString(digest_->finishHex()), {}};
        // Turned off only on success. Otherwise the QTemporaryFile, deleted along with this
        // object, would remove the file that the caller has just been given.
        file_->setAutoRemove(false);
        file_->close();
        finish(result);
    });
}

void PackageDownload::finish(Result result)
{
    // Keeps the report to one, since a second would run the caller's callback again.
    if (finished_)
        return;
    finished_ = true;
    if (reply_)
        reply_->deleteLater();
    report_(std::move(result));
}
