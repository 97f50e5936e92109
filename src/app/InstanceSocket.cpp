/*
 * Makes Unix-domain socket addresses, opens listening or connected stream sockets on them, and
 * moves short text through them under a deadline. An Address from abstractAddress or folderAddress
 * goes to listenOn or connectTo, and the caller owns the descriptor that comes back. readLine and
 * writeAll try the transfer first and poll only when the socket would block. Nothing is kept
 * between calls.
 */
#include "app/InstanceSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace instancesocket {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline)
{
    // Clamped at both ends: a negative timeout would make poll wait without limit, so a passed
    // deadline gives 0, and one 90 s away gives 60000.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

bool waitFor(int fd, short events, Clock::time_point deadline)
{
    while (true) {
        pollfd entry{fd, events, 0};
        // The timeout is worked out anew on each turn, so a signal that interrupts the wait does
        // not lengthen it. A hang-up or socket error also counts as ready; the caller's next recv
        // or send then reports it.
        const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

std::optional<Address> pathAddress(const std::string& path)
{
    Address result;
    result.address.sun_family = AF_UNIX;
    // An equal size is refused too, since the path needs one more byte for its ending NUL. That
    // byte is already there, because Address starts zeroed.
    if (path.empty() || path.size() >= sizeof result.address.sun_path)
        return std::nullopt;
    std::memcpy(result.address.sun_path, path.data(), path.size());
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return result;
}

} // namespace

std::optional<Address> abstractAddress(const std::string& name)
{
    Address result;
    result.address.sun_family = AF_UNIX;
    // The leading NUL is what makes the name abstract; the name that follows
    // is counted by the length, not ended by a NUL.
    if (name.empty() || name.size() + 1 > sizeof result.address.sun_path)
        return std::nullopt;
    std::memcpy(result.address.sun_path + 1, name.data(), name.size());
    // The exact length matters: trailing zero bytes would count as part of an abstract name. A
    // three-letter name gives the offset of sun_path plus 4.
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return result;
}

std::optional<Address> folderAddress(const std::filesystem::path& folder, int folderFd, const std::string& name)
{
    if (std::optional<Address> direct = pathAddress((folder / name).string()))
        return direct;
    if (folderFd < 0)
        return std::nullopt;
    // With descriptor 7 and the name "s" this is "/proc/self/fd/7/s". The kernel resolves it
    // during bind or connect, so the descriptor must still be open then.
    return pathAddress("/proc/self/fd/" + std::to_string(folderFd) + "/" + name);
}

int listenOn(const Address& address)
{
    const int fd = newSocket();
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0
        || ::listen(fd, 16) != 0) {
        // close may overwrite errno, and the caller reads it to learn why bind or listen failed.
        const int reason = errno;
        ::close(fd);
        errno = reason;
        return -1;
    }
    return fd;
}

int connectTo(const Address& address)
{
    const int fd = newSocket();
    if (fd < 0)
        return -1;
    int result = 0;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length);
    } while (result != 0 && errno == EINTR);
    // A local connect completes at once or not at all (nobody there, or a
    // backlog so full that the holder is not answering anyway).
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool peerIsThisUser(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // A negative descriptor or a failed query answers false. The kernel recorded these credentials
    // when the connection was set up; the peer does not send them.
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
           && credentials.uid == ::getuid();
}

std::optional<std::string> readLine(int fd, Clock::time_point deadline)
{
    std::string line;
    char byte = 0;
    // A line is a handful of bytes: read one at a time so that nothing after
    // it is taken.
    while (line.size() < 64) {
        const ssize_t got = ::recv(fd, &byte, 1, 0);
        if (got == 1) {
            if (byte == '\n')
                return line;
            line.push_back(byte);
            continue;
        }
        // The peer closed before a newline came; the part already read is dropped.
        if (got == 0)
            return std::nullopt;
        if (errno == EINTR)
            continue;
        // The wait comes last in the condition, so any error other than "nothing to read yet" ends
        // the read at once.
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(fd, POLLIN, deadline))
            return std::nullopt;
    }
    // Here 64 bytes came without a newline; the longest line accepted is 63 characters and its
    // newline.
    return std::nullopt;
}

bool writeAll(int fd, const std::string& text, Clock::time_point deadline)
{
    size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL: a peer that went away is an answer, not a SIGPIPE.
        const ssize_t sent = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (sent > 0) {
            // send may take only part of the text; the next turn goes on from the first unsent
            // byte.
            done += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(fd, POLLOUT, deadline))
            return false;
    }
    return true;
}

} // namespace instancesocket
