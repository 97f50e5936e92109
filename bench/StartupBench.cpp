// velmora-startup-bench [RUNS]: how long the application takes from the start
// of its process to the first paint of its main window. Each run is a fresh
// process of this tool ("velmora-startup-bench child") that starts the
// application exactly as the program does and reports the moment its content
// first paints; the time is taken here, around the whole child, so exec and
// library loading count. This tool links what the program links and nothing
// more, so the loader does the same work. All runs share one private set of
// folders: the first run is a first launch (no preferences yet), the others
// ordinary launches. QT_QPA_PLATFORM chooses the platform (offscreen unless
// set; run it with DISPLAY and QT_QPA_PLATFORM=xcb for a real X server).
#include "app/ContentView.h"
#include "app/TarnellApp.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr char kShownLine[] = "SHOWN\n";

// Quits at the first paint of the main window's content.
class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<ContentView*>(watched) != nullptr && !seen_) {
            seen_ = true;
            std::fputs(kShownLine, stdout);
            std::fflush(stdout);
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        return false;
    }

private:
    bool seen_ = false;
};

// Starts one child and answers the seconds until it reported its first
// paint, or a negative number when it failed.
double timeOneLaunch(const std::string& self)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string command = "child";
    char* arguments[] = {const_cast<char*>(self.c_str()), command.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return -1;
    }
    std::string received;
    char buffer[256];
    double seconds = -1;
    for (;;) {
        const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        received.append(buffer, static_cast<size_t>(count));
        if (seconds < 0 && received.find(kShownLine) != std::string::npos)
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

int runChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    TarnellApp::prepareProcess();
    FirstPaint firstPaint;
    app.installEventFilter(&firstPaint);
    TarnellApp tarnell;
    tarnell.launch();
    QTimer::singleShot(20000, &app, [] { std::exit(1); });
    return app.exec();
}

int runParent(int runs)
{
    std::string folder = (std::filesystem::temp_directory_path() / "velmora-startup-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a private folder\n");
        return 1;
    }
    const std::filesystem::path root = folder;
    for (const char* sub : {"home", "config", "data", "cache", "tarnell", "runtime"})
        std::filesystem::create_directories(root / sub);
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    ::setenv("TARNELL_HOME", (root / "tarnell").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double seconds = timeOneLaunch(self);
        if (seconds < 0) {
            std::fprintf(stderr, "run %d: the application did not show its window\n", i + 1);
            std::filesystem::remove_all(root);
            return 1;
        }
        times.push_back(seconds);
    }
    std::filesystem::remove_all(root);

    std::vector<double> later(times.begin() + 1, times.end());
    std::sort(later.begin(), later.end());
    std::printf("platform %s, %d runs\n", std::getenv("QT_QPA_PLATFORM"), runs);
    std::printf("first launch        %7.1f ms\n", times.front() * 1000);
    std::printf("later launches (%d) median %7.1f ms, min %7.1f ms, max %7.1f ms\n", static_cast<int>(later.size()),
                later[later.size() / 2] * 1000, later.front() * 1000, later.back() * 1000);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "child")
        return runChild(argc, argv);
    return runParent(argc >= 2 ? std::max(2, std::atoi(argv[1])) : 10);
}
