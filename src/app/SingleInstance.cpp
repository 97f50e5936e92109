#include "app/SingleInstance.h"

#include "app/InstanceSocket.h"
#include "model/DataFolder.h"
#include "store/Loc.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

const char* const kLockName = ".instance.lock";
const char* const kSocketName = ".instance.sock";
const std::string kRequest = "raise";
const std::string kRaised = "raised";
const std::string kWait = "wait";
// The holder answers from its own thread: a second is ample even on a
// loaded machine.
constexpr milliseconds kAnswerWait{1000};
constexpr milliseconds kRetrySpacing{100};

milliseconds remainingUntil(SteadyClock::time_point deadline)
{
    return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now()));
}

// The folder as both launches see it, whatever the working folder, a
// trailing "/" or a link on the way.
fs::path resolved(const fs::path& folder)
{
    std::error_code error;
    fs::path path = fs::canonical(folder, error);
    if (error)
        path = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error)
        path = fs::absolute(folder, error).lexically_normal();
    if (!path.has_filename() && path.has_parent_path())
        path = path.parent_path();
    return path;
}

// A file, or a link that leads nowhere or to a file, where the folder
// should be.
bool somethingElseInPlace(const fs::path& folder)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(folder, error)) && !fs::is_directory(fs::status(folder, error));
}

void note(const std::string& text)
{
    std::fprintf(stderr, "velmora: %s\n", text.c_str());
}

} // namespace

SingleInstance::SingleInstance(fs::path dataFolder) : SingleInstance(std::move(dataFolder), Options{}) {}

SingleInstance::SingleInstance(fs::path dataFolder, Options options)
    : folder_(std::move(dataFolder)), options_(std::move(options))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { quitting_ = true; });
}

SingleInstance::~SingleInstance()
{
    // Stop answering before letting go, so that a launch that finds the
    // lock free finds no one left listening either.
    stopServing();
    lock_.reset();
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

QString SingleInstance::serverNameFor(const fs::path& dataFolder)
{
    return QString::fromStdString((resolved(dataFolder) / kSocketName).string());
}

QString SingleInstance::error() const
{
    if (!unusableFolder_.isEmpty())
        return Lf(QStringLiteral("%@ 不是可用的文件夹"), unusableFolder_);
    return error_;
}

SingleInstance::Outcome SingleInstance::start()
{
    if (const std::error_code made = datafolder::createFolderFor(folder_ / kLockName)) {
        if (made == std::errc::not_a_directory || somethingElseInPlace(folder_))
            unusableFolder_ = QString::fromStdString(folder_.string());
        else
            error_ = QString::fromStdString(folder_.string() + ": " + made.message());
        return Outcome::unusable;
    }
    lock_ = std::make_unique<files::FolderLock>(folder_, kLockName,
                                                options_.lockFolderItself ? files::FolderLock::Reach::folderToo
                                                                          : files::FolderLock::Reach::fileOnly);
    if (lock_->state() == files::FolderLock::State::failed) {
        if (somethingElseInPlace(folder_))
            unusableFolder_ = QString::fromStdString(folder_.string());
        else
            error_ = QString::fromStdString(lock_->error());
        lock_.reset();
        return Outcome::unusable;
    }

    const fs::path folder = resolved(folder_);
    // The user and the folder's path, not its inode: a folder copied back
    // over the one in use is still the running instance's folder, since
    // that instance saves by path.
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(folder.string()),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(32);
    abstractName_ = "velmora-" + std::to_string(::getuid()) + "-" + digest.toStdString();
    folderFd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    folderAddressPath_ = folder;

    const SteadyClock::time_point deadline = SteadyClock::now() + options_.bound;
    while (true) {
        const files::FolderLock::State state = lock_->state();
        if (state == files::FolderLock::State::failed) {
            error_ = QString::fromStdString(lock_->error());
            lock_.reset();
            return Outcome::unusable;
        }
        if (state == files::FolderLock::State::held) {
            if (claimName() != NameClaim::heldByOurs) {
                startServing();
                return Outcome::primary;
            }
            // Ours, for the same path: the folder was replaced under a
            // running instance, which still saves here.
        }
        const bool lockedElsewhere = state == files::FolderLock::State::heldElsewhere;
        if (askHolder(deadline, lockedElsewhere) == Answer::raised)
            return Outcome::handedOver;
        if (SteadyClock::now() >= deadline)
            return Outcome::busy;
        // The holder is leaving, or not answering yet: try again a little
        // later (the lock itself meanwhile, when someone else has it).
        const milliseconds pause = std::min(kRetrySpacing, remainingUntil(deadline));
        if (lockedElsewhere)
            lock_->waitUntilHeld(pause);
        else
            std::this_thread::sleep_for(pause);
    }
}

SingleInstance::NameClaim SingleInstance::claimName()
{
    const std::optional<instancesocket::Address> address = instancesocket::abstractAddress(abstractName_);
    if (!address)
        return NameClaim::heldByStranger;
    const int fd = instancesocket::listenOn(*address);
    if (fd >= 0) {
        abstractListener_ = fd;
        return NameClaim::bound;
    }
    if (errno != EADDRINUSE) {
        note(std::string("cannot listen for later launches: ") + std::strerror(errno));
        return NameClaim::heldByStranger;
    }
    const int peer = instancesocket::connectTo(*address);
    // Gone between the two calls: the next round binds it.
    if (peer < 0)
        return NameClaim::heldByOurs;
    const bool ours = instancesocket::peerIsThisUser(peer);
    ::close(peer);
    if (!ours)
        note("another user holds this data folder's meeting name; later launches find this one inside the folder");
    return ours ? NameClaim::heldByOurs : NameClaim::heldByStranger;
}

void SingleInstance::listenInFolder()
{
    if (folderFd_ < 0)
        return;
    struct stat status {};
    if (::fstatat(folderFd_, kSocketName, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISSOCK(status.st_mode)) {
            note((folderAddressPath_ / kSocketName).string() + " is in the way; later launches find this one by name only");
            return;
        }
        // We hold the lock: a socket left there is a crashed instance's.
        ::unlinkat(folderFd_, kSocketName, 0);
    }
    const std::optional<instancesocket::Address> address =
        instancesocket::folderAddress(folderAddressPath_, folderFd_, kSocketName);
    if (!address)
        return;
    const int fd = instancesocket::listenOn(*address);
    if (fd < 0) {
        note((folderAddressPath_ / kSocketName).string() + ": " + std::strerror(errno));
        return;
    }
    ::fchmodat(folderFd_, kSocketName, 0600, 0);
    if (::fstatat(folderFd_, kSocketName, &status, AT_SYMLINK_NOFOLLOW) == 0)
        folderSocketInode_ = status.st_ino;
    folderListener_ = fd;
}

void SingleInstance::startServing()
{
    listenInFolder();
    if (abstractListener_ < 0 && folderListener_ < 0) {
        // Later launches then wait out their bound and say so; this
        // instance runs on regardless.
        note("a second launch cannot bring this window forward");
        return;
    }
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        note(std::string("cannot answer later launches: ") + std::strerror(errno));
        return;
    }
    server_ = std::thread([this] { serve(); });
}

void SingleInstance::stopServing()
{
    if (server_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
        server_.join();
    }
    for (int* fd : {&wake_, &abstractListener_, &folderListener_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    // Our own socket only: not one a later instance put there meanwhile.
    struct stat status {};
    if (folderSocketInode_ != 0 && folderFd_ >= 0
        && ::fstatat(folderFd_, kSocketName, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(status.st_mode)
        && status.st_ino == folderSocketInode_)
        ::unlinkat(folderFd_, kSocketName, 0);
    folderSocketInode_ = 0;
}

void SingleInstance::serve()
{
    while (true) {
        pollfd entries[] = {{wake_, POLLIN, 0}, {abstractListener_, POLLIN, 0}, {folderListener_, POLLIN, 0}};
        if (::poll(entries, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            note(std::string("cannot answer later launches: ") + std::strerror(errno));
            return;
        }
        if (entries[0].revents != 0)
            return;
        for (const pollfd& entry : {entries[1], entries[2]}) {
            if ((entry.revents & POLLIN) == 0)
                continue;
            int connection = -1;
            while ((connection = ::accept4(entry.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
                answer(connection);
                ::close(connection);
            }
        }
    }
}

void SingleInstance::answer(int connection)
{
    // Only our own user may ask us.
    if (!instancesocket::peerIsThisUser(connection))
        return;
    const SteadyClock::time_point deadline = SteadyClock::now() + kAnswerWait;
    if (instancesocket::readLine(connection, deadline) != kRequest)
        return;
    const bool leaving = quitting_ || (options_.leaving && options_.leaving());
    // The window comes forward as soon as its thread is free; the launch
    // that asked can end now.
    if (!leaving)
        QMetaObject::invokeMethod(this, [this] { emit raiseRequested(); }, Qt::QueuedConnection);
    instancesocket::writeAll(connection, (leaving ? kWait : kRaised) + "\n", deadline);
}

SingleInstance::Answer SingleInstance::askHolder(SteadyClock::time_point deadline, bool inFolderToo)
{
    std::vector<instancesocket::Address> addresses;
    if (std::optional<instancesocket::Address> address = instancesocket::abstractAddress(abstractName_))
        addresses.push_back(*address);
    if (inFolderToo) {
        if (std::optional<instancesocket::Address> address =
                instancesocket::folderAddress(folderAddressPath_, folderFd_, kSocketName))
            addresses.push_back(*address);
    }
    for (const instancesocket::Address& address : addresses) {
        const int fd = instancesocket::connectTo(address);
        if (fd < 0)
            continue;
        // Only our own user may answer: anyone could have bound the name.
        if (!instancesocket::peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        const SteadyClock::time_point answerBy = std::max(std::min(deadline, SteadyClock::now() + kAnswerWait),
                                                    SteadyClock::now() + kRetrySpacing);
        std::optional<std::string> reply;
        if (instancesocket::writeAll(fd, kRequest + "\n", answerBy))
            reply = instancesocket::readLine(fd, answerBy);
        ::close(fd);
        if (reply == kRaised)
            return Answer::raised;
        if (reply == kWait)
            return Answer::wait;
    }
    return Answer::none;
}
