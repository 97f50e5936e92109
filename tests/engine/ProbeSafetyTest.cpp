/*
 * Checks how Probe::info answers input that is not an ordinary movie: playlists with a movie's
 * name, a FIFO, and empty, cut, foreign or missing files. probeFailure turns each outcome into an
 * optional error kind, so that refusal and acceptance are both plain comparisons. The playlist
 * test sets two witnesses around the probe, an inotify watch on a second local file and a TCP
 * listener on the loopback address, and expects both to stay silent.
 */
#include "engine/Probe.h"
#include "engine/TarnellError.h"
#include "support/Fixtures.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The kind of TarnellError the probe raised, or nothing when it accepted the file.
std::optional<TarnellError::Kind> probeFailure(const fs::path& path)
{
    // Only TarnellError becomes a value. Another exception passes through, in the FIFO test by way
    // of the future's get().
    try {
        Probe::info(path.string());
    } catch (const TarnellError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// A TCP listener on 127.0.0.1 that notes every connection and hangs up at
// once, so that a client that should never have come fails fast.
class Listener {
public:
    Listener()
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in address is still 0, so the kernel picks a free one and getsockname reads it
        // back. If a step fails, port_ stays 0, which the test checks before it builds a URL.
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(socket_, 4) == 0
            && ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        acceptor_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                pollfd waiting{socket_, POLLIN, 0};
                // The 50 ms timeout lets the loop look at the stop request regularly; waiting in
                // accept alone would keep the destructor's join from returning.
                if (::poll(&waiting, 1, 50) > 0) {
                    const int client = ::accept(socket_, nullptr, nullptr);
                    if (client >= 0) {
                        ++contacts_;
                        ::close(client);
                    }
                }
            }
        });
    }
    ~Listener()
    {
        // The thread must have ended before the socket is closed, or it could poll a descriptor
        // number that is closed or already reused.
        acceptor_.request_stop();
        acceptor_.join();
        ::close(socket_);
    }
    int port() const { return port_; }
    int contacts() const { return contacts_; }

private:
    int socket_ = -1;
    int port_ = 0;
    // Atomic because the acceptor thread counts while the test's thread reads.
    std::atomic<int> contacts_{0};
    std::jthread acceptor_;
};

// Tells whether anyone opened or read a file since the watch began.
class OpenWatch {
public:
    explicit OpenWatch(const fs::path& path)
    {
        inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        watch_ = ::inotify_add_watch(inotify_, path.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() { ::close(inotify_); }
    bool isWatching() const { return watch_ >= 0; }
    bool sawOpen() const
    {
        // Reading takes the queued events away, so a second call reports only what came since.
        // With nothing queued the non-blocking read returns -1 and the answer is false. The buffer
        // is aligned because the kernel fills it with inotify_event records.
        alignas(inotify_event) char events[4096];
        return ::read(inotify_, events, sizeof events) > 0;
    }

private:
    int inotify_ = -1;
    int watch_ = -1;
};

TEST(ProbeSafety, PlaylistNamedLikeAMovieOpensNothingElse)
{
    const fs::path folder = testsupport::freshFolder("evil");
    const fs::path other = folder / "other.mp4";
    fs::copy_file(testsupport::fixture("h264_aac.mp4"), other);
    Listener listener;
    ASSERT_GT(listener.port(), 0);
    const std::string remote = "http://127.0.0.1:" + std::to_string(listener.port()) + "/segment.ts";

    // The two HLS lists swap the local and the remote entry, so that each comes first once; the
    // third uses FFmpeg's concat syntax.
    const std::string playlists[] = {
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\n" + other.string() + "\n#EXTINF:4.0,\n"
            + remote + "\n#EXT-X-ENDLIST\n",
        "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\n" + remote + "\n#EXTINF:4.0,\nfile:" + other.string()
            + "\n#EXT-X-ENDLIST\n",
        "ffconcat version 1.0\nfile '" + other.string() + "'\nfile '" + remote + "'\n",
    };
    for (const std::string& playlist : playlists) {
        const fs::path evil = folder / "evil.mp4";
        std::ofstream(evil, std::ios::trunc) << playlist;
        // A new watch for each playlist, made after the copy above, so that neither the copying
        // nor the previous round's deliberate read counts as an open.
        OpenWatch watch(other);
        ASSERT_TRUE(watch.isWatching());

        EXPECT_EQ(probeFailure(evil), TarnellError::Kind::cannotCreateReader) << playlist;
        EXPECT_FALSE(watch.sawOpen()) << "the other file was opened:\n" << playlist;
        EXPECT_EQ(listener.contacts(), 0) << "the listener was contacted:\n" << playlist;

        // The watch does see an open when one happens.
        std::ifstream(other).get();
        EXPECT_TRUE(watch.sawOpen());
    }
}

TEST(ProbeSafety, FifoIsRefusedWithoutBlocking)
{
    const fs::path fifo = testsupport::freshFolder("fifo") / "x.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, so the probe runs on its own thread,
    // where the wait can be limited.
    auto probe = std::async(std::launch::async, [&fifo] { return probeFailure(fifo); });
    // The future from std::async waits for its thread when destroyed, so leaving here with the
    // probe still blocked would hang the test.
    if (probe.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Release the blocked reader so that the test can end.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        FAIL() << "the probe blocked on a FIFO";
    }
    EXPECT_EQ(probe.get(), TarnellError::Kind::cannotCreateReader);
}

TEST(ProbeSafety, DamagedAndForeignFilesAreRefused)
{
    const fs::path folder = testsupport::freshFolder("damaged");
    // Copies a fixture and keeps only its leading bytes, the size rounded down: 0.5 of 1001 bytes
    // keeps 500. Each name may be used once per folder, since copy_file throws when the target
    // exists.
    auto prefix = [&folder](const char* fixture, double fraction, const char* name) {
        const std::string source = testsupport::fixture(fixture);
        const auto size = static_cast<size_t>(static_cast<double>(fs::file_size(source)) * fraction);
        fs::copy_file(source, folder / name);
        fs::resize_file(folder / name, size);
        return folder / name;
    };
    std::ofstream(folder / "empty.mp4").flush();
    std::ofstream(folder / "notes.mov") << "just some words, not a movie\n";
    fs::create_directory(folder / "folder.mp4");

    const fs::path refused[] = {
        folder / "empty.mp4",
        prefix("h264_aac.mp4", 0.5, "half.mp4"),         // the index at the end is gone
        prefix("faststart.mp4", 0.6, "cut-faststart.mp4"), // the index points past the end
        prefix("hevc10.mov", 0.02, "stub.mov"),
        folder / "notes.mov",
        folder / "folder.mp4",
        folder / "missing.mp4",
    };
    for (const fs::path& path : refused)
        EXPECT_EQ(probeFailure(path), TarnellError::Kind::cannotCreateReader) << path;

    // Garbage after a transport stream's start is only a shorter stream.
    EXPECT_EQ(probeFailure(prefix("h264.m2ts", 0.5, "half.m2ts")), std::nullopt);
}

} // namespace
