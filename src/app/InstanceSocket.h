#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

// The local stream sockets by which the running instance and a later launch
// on the same data folder meet. Plain descriptors, not the toolkit's local
// sockets: the running instance answers on a thread of its own, and the
// addresses are ones the toolkit cannot name (the abstract namespace, a
// folder reached through its descriptor). Every descriptor is close-on-exec
// and non-blocking; every wait is bounded.
namespace instancesocket {

struct Address {
    sockaddr_un address{};
    socklen_t length = 0;
};

// A name in Linux's abstract socket namespace: no file, so no folder's
// permissions, missing folders or objects in the way can keep it from being
// bound, and it is gone the moment its holder closes it.
std::optional<Address> abstractAddress(const std::string& name);

// `name` inside the folder `folder`, open as `folderFd`: the folder's path
// when the whole fits a socket address, else the same place reached through
// /proc/self/fd/<folderFd>, which stays short however deep the folder lies.
std::optional<Address> folderAddress(const std::filesystem::path& folder, int folderFd, const std::string& name);

// A socket bound to the address and listening, or -1 with errno set
// (EADDRINUSE: someone holds it).
int listenOn(const Address& address);

// A socket connected to whoever listens at the address, or -1.
int connectTo(const Address& address);

// True when the process at the other end runs as this user.
bool peerIsThisUser(int fd);

// One line (without its newline) read before the deadline, or none.
std::optional<std::string> readLine(int fd, std::chrono::steady_clock::time_point deadline);
// Writes the text whole before the deadline; false otherwise.
bool writeAll(int fd, const std::string& text, std::chrono::steady_clock::time_point deadline);

} // namespace instancesocket
