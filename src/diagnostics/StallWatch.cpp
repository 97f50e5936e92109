#include "diagnostics/StallWatch.h"

#include "diagnostics/PrivateLog.h"
#include "system/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QTime>
#include <QTimer>
#include <unistd.h>

#include <chrono>
#include <cstdio>

QString StallWatch::logPath()
{
    return QDir(diagnosticsFolder()).filePath("stall.log");
}

StallWatch& StallWatch::shared()
{
    // Destroyed at exit, which stops and joins the watcher thread.
    static StallWatch instance(logPath(), Clock::system());
    return instance;
}

StallWatch::StallWatch(QString path, const Clock& clock, Timing timing)
    : path_(std::move(path)), clock_(clock), timing_(timing), detector_(timing.hangSeconds, timing.hangSeconds, timing.tickSeconds)
{
}

StallWatch::StallWatch(QString path, const Clock& clock) : StallWatch(std::move(path), clock, Timing{}) {}

StallWatch::~StallWatch()
{
    stopWatching();
    if (watcher_.joinable())
        watcher_.join();
    delete timer_.data();
}

void StallWatch::start()
{
    if (started_)
        return;
    started_ = true;
    append(QStringLiteral("=== 会话开始 %1 内存 %2MB ===").arg(timeOfDay()).arg(memory_()));
    // Without an event loop there is no heartbeat to watch.
    if (QCoreApplication::instance() == nullptr)
        return;
    // The timer belongs to the application, so it goes with the event loop
    // it runs on; the watchdog itself lives to the end of the process.
    timer_ = new QTimer(QCoreApplication::instance());
    timer_->setInterval(static_cast<int>(timing_.tickSeconds * 1000));
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { tick(); });
    timer_->start();
    // Without its heartbeat (the application is gone) the watcher would
    // only report the process's exit as a stall.
    QObject::connect(timer_, &QObject::destroyed, [this] { stopWatching(); });
    // The beat of the start itself: a stall before the first tick counts.
    detector_.beat(clock_.now());
    watcher_ = std::thread([this] { watch(); });
}

void StallWatch::tick()
{
    const double now = clock_.now();
    detector_.beat(now);
    if (!memoryLogged_ || now - lastMemoryLog_ > timing_.memorySeconds) {
        memoryLogged_ = true;
        lastMemoryLog_ = now;
        append(QStringLiteral("内存 %1MB @ %2").arg(memory_()).arg(timeOfDay()));
    }
}

bool StallWatch::checkForHang()
{
    if (!detector_.check(clock_.now()))
        return false;
    append(QStringLiteral("⚠️ 主线程无响应(>2s) 内存 %1MB @ %2").arg(memory_()).arg(timeOfDay()));
    return true;
}

void StallWatch::stopWatching()
{
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
}

void StallWatch::watch()
{
    const auto period = std::chrono::duration<double>(timing_.tickSeconds);
    std::unique_lock lock(stopMutex_);
    while (!stopSignal_.wait_for(lock, period, [this] { return stopping_; })) {
        lock.unlock();
        checkForHang();
        lock.lock();
    }
}

QString StallWatch::timeOfDay() const
{
    return clock_.wallNow().toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

void StallWatch::append(const QString& line) const
{
    // One append-mode write per line keeps lines whole when the main thread
    // and the watcher write at once.
    appendPrivatelyRotated(path_, (line + '\n').toUtf8(), maxLogBytes);
}

void StallWatch::log(const QString& text)
{
    // Texts carry file names: escaped, they stay on one line.
    appendPrivatelyRotated(logPath(),
                           (QTime::currentTime().toString("HH:mm:ss") + ' ' + escapedForLog(text) + '\n').toUtf8(),
                           maxLogBytes);
}

int64_t StallWatch::residentMemoryMB()
{
    // statm: total and resident sizes in pages.
    std::FILE* file = std::fopen("/proc/self/statm", "re");
    if (file == nullptr)
        return -1;
    unsigned long long totalPages = 0;
    unsigned long long residentPages = 0;
    const int fields = std::fscanf(file, "%llu %llu", &totalPages, &residentPages);
    std::fclose(file);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (fields != 2 || pageSize <= 0)
        return -1;
    return static_cast<int64_t>((residentPages * static_cast<unsigned long long>(pageSize)) >> 20);
}
