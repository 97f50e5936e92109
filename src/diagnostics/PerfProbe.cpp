/*
 * Turns timer firings and the timeline's reports into a summary about once a second. start() sets
 * the timer going, and tick() takes the time since the previous firing as a gap, while the body,
 * draw and rebuild calls add to the same window of figures. Once a second has passed, summarise()
 * emits and logs them, then clears them for the next window. No lock guards this state.
 */
#include "diagnostics/PerfProbe.h"

#include "diagnostics/PrivateLog.h"
#include "diagnostics/StallWatch.h"
#include "system/Clock.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QTimer>
#include <algorithm>

PerfProbe::Switches PerfProbe::switchesFrom(const QProcessEnvironment& env)
{
    const bool dev = env.value(QStringLiteral("QUENBY_DEV")) == QStringLiteral("1");
    const bool perf = env.value(QStringLiteral("QUENBY_PERF")) == QStringLiteral("1");
    // QUENBY_PERF=1 alone gives hudVisible true with enabled false; a value such as "true" or "01"
    // counts as not set.
    return Switches{dev, dev || perf};
}

namespace {

const PerfProbe::Switches& processSwitches()
{
    static const PerfProbe::Switches switches = PerfProbe::switchesFrom(QProcessEnvironment::systemEnvironment());
    return switches;
}

} // namespace

bool PerfProbe::enabled()
{
    return processSwitches().enabled;
}

bool PerfProbe::hudVisible()
{
    return processSwitches().hudVisible;
}

QString PerfProbe::perfLogPath()
{
    return QDir(diagnosticsFolder()).filePath(QStringLiteral("velmora-perf.log"));
}

PerfProbe& PerfProbe::shared()
{
    // Never destroyed: views and the canvas reach it to the very end.
    static PerfProbe* instance = new PerfProbe(enabled(), Clock::system(), perfLogPath());
    return *instance;
}

// The clock is held by reference, so it must outlive the probe.
PerfProbe::PerfProbe(bool enabled, const Clock& clock, QString logPath, QObject* parent)
    : QObject(parent), enabled_(enabled), clock_(clock), logPath_(std::move(logPath)), lastFire_(clock.now()),
      lastLog_(clock.now())
{
}

PerfProbe::~PerfProbe() = default;

void PerfProbe::start()
{
    if (!enabled_ || timer_)
        return;
    // Set again so that the wait between construction and start() is not taken for a gap. lastLog_
    // keeps the construction time, so after a late start the first tick can already summarise.
    lastFire_ = clock_.now();
    timer_ = new QTimer(this);
    timer_->setInterval(timerMilliseconds);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &PerfProbe::tick);
    timer_->start();
}

void PerfProbe::tick()
{
    if (!enabled_)
        return;
    const double now = clock_.now();
    const double gap = (now - lastFire_) * 1000.0;
    // Moved on even when the gap is left out below, so an 800 ms stall does not stretch the next
    // gap.
    lastFire_ = now;
    if (gap < longGapMilliseconds) {
        maxGap_ = std::max(maxGap_, gap);
        gapSum_ += gap;
        ++gapCount_;
    }
    if (now - lastLog_ < 1.0)
        return;
    summarise(now);
}

void PerfProbe::summarise(double now)
{
    const double avg = gapCount_ >= 1 ? gapSum_ / static_cast<double>(gapCount_) : 0;
    // An average of 25 ms gives 40 fps; 16 ms gives 62.5, cut to 60. With no gap counted, both
    // figures are 0 and nothing is divided by zero.
    const double fps = avg > 0 ? std::min(1000.0 / avg, maxFps) : 0;
    // asprintf uses the C locale: a full stop whatever the user's language.
    text_ = QString::asprintf("fps=%.0f avg=%.1fms max=%.1fms renders=%lld body=%.1fms draw=%.1fms rebuild=%lld", fps,
                              avg, maxGap_, static_cast<long long>(renders_), maxBody_, maxDraw_,
                              static_cast<long long>(rebuilds_));
    emit textChanged(text_);
    const double epoch = static_cast<double>(clock_.wallNow().toMSecsSinceEpoch()) / 1000.0;
    appendPrivatelyRotated(logPath_, (QString::asprintf("%.0f ", epoch) + text_ + '\n').toUtf8(),
                           StallWatch::maxLogBytes);
    maxGap_ = 0;
    gapSum_ = 0;
    gapCount_ = 0;
    renders_ = 0;
    maxBody_ = 0;
    maxDraw_ = 0;
    rebuilds_ = 0;
    lastLog_ = now;
}

void PerfProbe::beginBody()
{
    if (!enabled_)
        return;
    ++renders_;
    bodyStart_ = clock_.now();
}

void PerfProbe::endBody()
{
    // A start of -1 means no body is open, so an unpaired endBody() changes nothing.
    if (!enabled_ || bodyStart_ < 0)
        return;
    maxBody_ = std::max(maxBody_, (clock_.now() - bodyStart_) * 1000.0);
    bodyStart_ = -1;
}

void PerfProbe::noteRebuild()
{
    if (!enabled_)
        return;
    ++rebuilds_;
}

void PerfProbe::noteDraw(double milliseconds)
{
    if (!enabled_)
        return;
    maxDraw_ = std::max(maxDraw_, milliseconds);
}
