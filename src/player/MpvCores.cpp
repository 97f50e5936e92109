#include "player/MpvCores.h"

#include "system/MemoryRelease.h"

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mpv/client.h>
#include <mpv/render.h>
#include <mutex>
#include <optional>
#include <thread>

namespace mpvcores {

namespace {

// mpv's options before initialisation: nothing of the user's mpv setup, no
// scripts, no network helpers, no input handling of its own, no playlists or
// external references, and our own renderer. The movie stays loaded and
// paused at its end, as the model expects of a player.
constexpr const char* kOptions[][2] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"terminal", "no"},
    {"vo", "libmpv"},
    {"hr-seek", "yes"},
    {"keep-open", "yes"},
    {"pause", "yes"},
    {"access-references", "no"},
    {"load-unsafe-playlists", "no"},
    {"demuxer", "lavf"},
    {"sub-auto", "no"},
    {"audio-file-auto", "no"},
    {"cover-art-auto", "no"},
    {"idle", "yes"},
    // Pictures come as stored: the software renderer ignores a picture's
    // rotation (a clip turned half round shows upside down) and, for a
    // quarter turn, crops the stored picture by the turned one's size, which
    // ends the process on an assertion. MpvPlayer turns them upright itself.
    {"video-rotate", "no"},
    // Shuttling at 2x, 4x or backward: drop pictures rather than fall behind.
    {"framedrop", "vo"},
    // Pictures are offered at their display time, not ahead of it: mpv would
    // otherwise hold each render until then, blocking the main thread for
    // much of every frame while playing (the time observer ran at 20 Hz).
    {"video-timing-offset", "0"},
};

std::atomic<int> liveCores{0};

void destroy(MpvCore& core)
{
    if (core.render != nullptr)
        mpv_render_context_free(core.render);
    if (core.handle != nullptr) {
        mpv_terminate_destroy(core.handle);
        liveCores.fetch_sub(1);
    }
    core.render = nullptr;
    core.handle = nullptr;
}

MpvCore make(const QString& audioOutput)
{
    MpvCore core;
    core.handle = mpv_create();
    if (core.handle == nullptr) {
        core.error = QStringLiteral("mpv could not be created");
        return core;
    }
    liveCores.fetch_add(1);
    for (const auto& option : kOptions)
        mpv_set_option_string(core.handle, option[0], option[1]);
    if (!audioOutput.isEmpty())
        mpv_set_option_string(core.handle, "ao", audioOutput.toUtf8().constData());
    if (mpv_initialize(core.handle) < 0) {
        destroy(core);
        core.error = QStringLiteral("mpv could not be initialised");
        return core;
    }
    mpv_request_log_messages(core.handle, "error");
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&core.render, core.handle, params) < 0) {
        core.render = nullptr;
        core.error = QStringLiteral("mpv's software renderer is unavailable");
    }
    return core;
}

// One worker thread for making spares and tearing cores down, in order.
// It lives as long as the process and finishes its queue at exit.
class Worker {
public:
    static Worker& shared()
    {
        static Worker worker;
        return worker;
    }

    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    // The spare, when one is ready for this output. One still being made
    // is not waited for: the worker may first be tearing a core down.
    std::optional<MpvCore> takeSpare(const QString& audioOutput)
    {
        std::lock_guard lock(mutex_);
        if (spareOutput_ != audioOutput || makingSpare_)
            return std::nullopt;
        std::optional<MpvCore> spare = std::move(spare_);
        spare_.reset();
        return spare;
    }

    void makeSpare(const QString& audioOutput)
    {
        std::optional<MpvCore> old;
        {
            std::lock_guard lock(mutex_);
            if (makingSpare_ || (spare_ && spareOutput_ == audioOutput))
                return;
            old = std::move(spare_);
            spare_.reset();
            makingSpare_ = true;
            spareOutput_ = audioOutput;
        }
        if (old)
            retire(std::move(*old));
        post([this, audioOutput] {
            MpvCore core = make(audioOutput);
            std::lock_guard lock(mutex_);
            if (core.error.isEmpty())
                spare_ = core;
            else
                destroy(core);
            makingSpare_ = false;
        });
    }

    void retire(MpvCore core)
    {
        post([core]() mutable {
            destroy(core);
            // The movie's decoders, pictures and packets were freed by many
            // threads of mpv's; what their arenas now hold free goes back.
            memoryrelease::releaseFreeMemory();
        });
    }

private:
    Worker() : thread_([this] { run(); }) {}
    ~Worker()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void run()
    {
        // libmpv refuses a locale whose numbers are not C's.
        std::setlocale(LC_NUMERIC, "C");
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) {
                    // The spare is let go only here, after the last job: a
                    // spare still being made at exit lands after any check
                    // the destructor could make, and would outlive us.
                    if (spare_)
                        destroy(*spare_);
                    spare_.reset();
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::optional<MpvCore> spare_;
    QString spareOutput_;
    bool makingSpare_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace

MpvCore take(const QString& audioOutput)
{
    if (std::optional<MpvCore> spare = Worker::shared().takeSpare(audioOutput))
        return *spare;
    return make(audioOutput);
}

void prepareSpare(const QString& audioOutput)
{
    Worker::shared().makeSpare(audioOutput);
}

void retire(MpvCore core)
{
    if (core.handle == nullptr && core.render == nullptr)
        return;
    Worker::shared().retire(core);
}

int liveCount()
{
    return liveCores.load();
}

} // namespace mpvcores
