#include "app/SingleInstance.h"

#include "model/DataFolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <algorithm>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

const char* const kLockName = ".instance.lock";
const QByteArray kRequest = "raise\n";
const QByteArray kRaised = "raised\n";
const QByteArray kWait = "wait\n";
constexpr milliseconds kConnectWait{250};
constexpr milliseconds kAnswerWait{1000};
constexpr milliseconds kRetrySpacing{100};

// Only our own user may ask us, and only our own user may answer: a socket
// in a shared temporary folder could be anyone's.
bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::getuid();
}

bool privateFolderOfThisUser(const QByteArray& path)
{
    struct stat status {};
    return !path.isEmpty() && path.startsWith('/') && ::stat(path.constData(), &status) == 0
           && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

milliseconds remainingUntil(Clock::time_point deadline)
{
    return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

} // namespace

SingleInstance::SingleInstance(fs::path dataFolder) : SingleInstance(std::move(dataFolder), Options{}) {}

SingleInstance::SingleInstance(fs::path dataFolder, Options options)
    : folder_(std::move(dataFolder)), options_(std::move(options)), serverName_(serverNameFor(folder_))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { quitting_ = true; });
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverNameFor(const fs::path& dataFolder)
{
    std::error_code error;
    fs::path absolute = fs::weakly_canonical(fs::absolute(dataFolder, error), error);
    if (error)
        absolute = fs::absolute(dataFolder, error).lexically_normal();
    if (!absolute.has_filename() && absolute.has_parent_path())
        absolute = absolute.parent_path(); // "folder/" is "folder
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(absolute.string()), QCryptographicHash::Sha256).toHex().left(24);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString base = privateFolderOfThisUser(runtime) ? QString::fromLocal8Bit(runtime) : QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("velmora-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest)));
}

SingleInstance::Outcome SingleInstance::start()
{
    if (const std::error_code made = datafolder::createFolderFor(folder_ / kLockName)) {
        error_ = QString::fromStdString(folder_.string() + ": " + made.message());
        return Outcome::unusable;
    }
    lock_ = std::make_unique<files::FolderLock>(folder_, kLockName);
    const Clock::time_point deadline = Clock::now() + options_.bound;
    while (true) {
        switch (lock_->state()) {
        case files::FolderLock::State::held:
            listen();
            return Outcome::primary;
        case files::FolderLock::State::failed:
            error_ = QString::fromStdString(lock_->error());
            lock_.reset();
            return Outcome::unusable;
        case files::FolderLock::State::heldElsewhere:
            break;
        }
        if (askHolder(deadline))
            return Outcome::handedOver;
        if (Clock::now() >= deadline)
            return Outcome::busy;
        // The holder is leaving, or not listening yet: try the lock a while
        // before asking again.
        lock_->waitUntilHeld(std::min(kRetrySpacing, remainingUntil(deadline)));
    }
}

bool SingleInstance::askHolder(Clock::time_point deadline)
{
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(static_cast<int>(std::min(kConnectWait, remainingUntil(deadline)).count())))
        return false;
    if (!peerIsThisUser(socket))
        return false;
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(static_cast<int>(kConnectWait.count())))
        return false;
    const Clock::time_point answerBy = std::min(deadline, Clock::now() + kAnswerWait);
    while (!socket.canReadLine()) {
        const milliseconds left = remainingUntil(answerBy);
        if (left.count() == 0 || !socket.waitForReadyRead(static_cast<int>(left.count())))
            return false;
    }
    return socket.readLine() == kRaised;
}

void SingleInstance::listen()
{
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock: a socket left at the name is a crashed instance's.
    QLocalServer::removeServer(serverName_);
    if (!server_->listen(serverName_)) {
        // Later launches then wait out their bound and say so; this
        // instance runs on regardless.
        std::fprintf(stderr, "velmora: %s: %s; a second launch cannot bring this window forward\n",
                     qPrintable(serverName_), qPrintable(server_->errorString()));
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!peerIsThisUser(*socket)) {
                socket->abort();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
            if (socket->canReadLine())
                answer(socket);
        }
    });
}

void SingleInstance::answer(QLocalSocket* socket)
{
    if (!socket->canReadLine())
        return;
    const QByteArray request = socket->readLine();
    if (request != kRequest) {
        socket->abort();
        return;
    }
    const bool leaving = quitting_ || (options_.leaving && options_.leaving());
    if (!leaving)
        emit raiseRequested();
    socket->write(leaving ? kWait : kRaised);
    socket->flush();
    socket->disconnectFromServer();
}
