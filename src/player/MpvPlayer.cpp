#include "player/MpvPlayer.h"

#include "media/ClockCarry.h"
#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MediaTime.h"
#include "media/PictureOrientation.h"
#include "player/MpvCores.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mpv/client.h>
#include <mpv/render.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a backward start may take before it counts as failed. mpv starts
// backward play slower than forward play, more so on long GOPs.
constexpr double kReverseStartSeconds = 2.0;
// A decoder error before any picture: wait this long for a picture before
// calling the movie undecodable. A stream may open with a broken packet, and
// a load that starts in a transport stream between keyframes reads from a
// few frames before the keyframe on: the decoder complains about those, and
// the picture that follows may be a while coming on a busy machine or a
// large movie. A movie that ends without a picture is reported at its end.
constexpr double kDecodeGraceSeconds = 2.0;

enum ObservedProperty : uint64_t {
    eofReachedProperty = 1,
    timePosProperty,
    displayWidthProperty,
    displayHeightProperty,
    videoTrackProperty,
};

bool isVideoDecoderLog(const char* prefix)
{
    const std::string p = prefix != nullptr ? prefix : "";
    return p == "ffmpeg/video" || p == "vd";
}

} // namespace

MpvPlayer::MpvPlayer(Source source, Options options, Scheduler& scheduler)
    : source_(std::move(source)), options_(std::move(options)), scheduler_(scheduler)
{
    // mpv refuses to start under a locale whose numbers differ from C's; the
    // program formats numbers through QLocale, never the C library's locale.
    std::setlocale(LC_NUMERIC, "C");
    MpvCore core = mpvcores::take(options_.audioOutput);
    handle_ = core.handle;
    render_ = core.render;
    if (handle_ == nullptr || render_ == nullptr) {
        fail(Failure::open, core.error);
        return;
    }
    double volume = std::clamp(options_.volume, 0.0, 1.0) * 100.0;
    mpv_set_property(handle_, "volume", MPV_FORMAT_DOUBLE, &volume);
    // Never asked for while handling an event: when mpv reconfigures its
    // video output, its core waits for this thread to render, and a
    // synchronous read from here would wait for the core in turn, until mpv
    // gives up after 0.2 s (every load paid that). mpv reports changes that
    // come together in this order: the track and the picture size before
    // the end of the movie, which is judged by them.
    mpv_observe_property(handle_, videoTrackProperty, "vid", MPV_FORMAT_INT64);
    mpv_observe_property(handle_, displayWidthProperty, "video-params/dw", MPV_FORMAT_INT64);
    mpv_observe_property(handle_, displayHeightProperty, "video-params/dh", MPV_FORMAT_INT64);
    mpv_observe_property(handle_, eofReachedProperty, "eof-reached", MPV_FORMAT_FLAG);
    // While playing the time comes with mpv's events: reading it would wait
    // for mpv's core between two pictures, which starves the time observer.
    mpv_observe_property(handle_, timePosProperty, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_set_wakeup_callback(handle_, &MpvPlayer::wakeup, this);
    mpv_render_context_set_update_callback(render_, &MpvPlayer::renderUpdateCallback, this);

    media::OpenResult opened = media::openInput(source_.path);
    if (!opened) {
        fail(Failure::open, QString::fromStdString(opened.message));
        return;
    }
    // mpv's software renderer cannot turn a picture (see MpvCores): the
    // player turns the stored pictures upright as the stills are turned.
    upright_ = media::uprightTransform(media::firstVideoStream(opened.context.get()));
    clockRestarts_ = media::knownClockRestarts(opened.context.get()).value_or(false);
    systemStream_ = media::isMpegSystemStream(opened.context.get());
    const int descriptor = media::duplicateInputDescriptor(opened.context.get());
    if (descriptor < 0) {
        fail(Failure::open, QStringLiteral("cannot open file"));
        return;
    }
    if (clockRestarts_)
        readCarriedClock(opened.context.get(), descriptor);
    opened.context.reset();
    // The load starts on the next turn: a seek asked on this one (the model
    // makes a player to seek it) becomes the load's start, so the movie opens
    // at the wanted picture instead of decoding its first one too.
    loadDescriptor_ = descriptor;
    scheduler_.after(0, this, [this] { startLoad(); });
}

void MpvPlayer::startLoad()
{
    const int descriptor = loadDescriptor_;
    loadDescriptor_ = -1;
    if (descriptor < 0)
        return;
    if (failed_ || unloaded_) {
        ::close(descriptor);
        return;
    }
    // "fdclose" hands the descriptor over: mpv closes it with the movie.
    const std::string url = "fdclose://" + std::to_string(descriptor);
    std::string options;
    // A movie whose clock restarts is placed by byte, which a start
    // position cannot say: its first seek follows the load instead.
    if (seekBeforeLoad_ && carriedKeys_.empty()) {
        const std::string position = seekPosition(*seekBeforeLoad_, true).first;
        aimOnKeyframe(position);
        options = "start=" + position;
        seekAtLoad_ = std::move(seekBeforeLoad_);
        seekBeforeLoad_.reset();
    }
    const bool sent = options.empty() ? command({"loadfile", url.c_str()})
                                      : command({"loadfile", url.c_str(), "replace", options.c_str()});
    if (!sent) {
        ::close(descriptor);
        fail(Failure::open, QStringLiteral("mpv refused the movie"));
    }
}

MpvPlayer::~MpvPlayer()
{
    if (loadDescriptor_ >= 0)
        ::close(loadDescriptor_);
    // A seek still waiting ends here, as interrupted: its completion runs on
    // the next turn, without this player.
    cancelSeeks();
    for (const auto& [token, task] : observers_)
        scheduler_.cancel(task);
    scheduler_.cancel(reverseWatch_);
    // mpv may still call the callbacks until they are cleared; after that
    // the core is torn down off the main thread (it waits for mpv's threads).
    if (render_ != nullptr)
        mpv_render_context_set_update_callback(render_, nullptr, nullptr);
    if (handle_ != nullptr) {
        mpv_set_wakeup_callback(handle_, nullptr, nullptr);
        // Silent and still at once, not when the worker gets to it.
        const char* stop[] = {"stop", nullptr};
        mpv_command_async(handle_, 0, stop);
    }
    mpvcores::retire(MpvCore{handle_, render_, {}});
}

// ---- Callbacks from mpv's threads: post to the main thread, once ----

void MpvPlayer::wakeup(void* context)
{
    auto* self = static_cast<MpvPlayer*>(context);
    if (!self->wakeupPosted_.exchange(true))
        QMetaObject::invokeMethod(self, [self] { self->drainEvents(); }, Qt::QueuedConnection);
}

void MpvPlayer::renderUpdateCallback(void* context)
{
    auto* self = static_cast<MpvPlayer*>(context);
    if (!self->renderPosted_.exchange(true))
        QMetaObject::invokeMethod(self, [self] { self->renderUpdate(); }, Qt::QueuedConnection);
}

// ---- Events ----

void MpvPlayer::drainEvents()
{
    wakeupPosted_ = false;
    while (handle_ != nullptr) {
        mpv_event* event = mpv_wait_event(handle_, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvPlayer::handleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_PLAYBACK_RESTART:
        if (carriedSeeking_) {
            carriedSeeking_ = false;
            part_ = seekPart_;
            previousPlayerTime_.reset();
        }
        // The first restart ends the load; a seek sent before it would be
        // taken as ended by it, before its own picture is there, so seeks
        // wait for it.
        if (!loaded_) {
            loaded_ = true;
            // The load opened at the seek asked before it: that seek is there.
            if (seekAtLoad_) {
                endSeek(std::move(seekAtLoad_->completion), true);
                seekAtLoad_.reset();
            }
            if (seekBeforeLoad_) {
                PendingSeek request = std::move(*seekBeforeLoad_);
                seekBeforeLoad_.reset();
                sendSeek(request);
            } else {
                releasePictures();
            }
            applyRate();
            break;
        }
        releasePictures();
        finishSeeks(true);
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        // The movie is gone, loaded or not: no seek of it can end otherwise.
        cancelSeeks();
        if (end != nullptr && end->reason == MPV_END_FILE_REASON_ERROR)
            fail(loaded_ ? Failure::decode : Failure::open, QString::fromUtf8(mpv_error_string(end->error)));
        loaded_ = false;
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        if (event.reply_userdata == timePosProperty) {
            observedTime_.reset();
            if (property->format == MPV_FORMAT_DOUBLE && std::isfinite(*static_cast<const double*>(property->data)))
                observedTime_ = *static_cast<const double*>(property->data);
            if (observedTime_ && !carriedKeys_.empty() && !carriedSeeking_)
                followClockRestarts(*observedTime_);
        }
        if (event.reply_userdata == displayWidthProperty || event.reply_userdata == displayHeightProperty) {
            const int64_t value = property->format == MPV_FORMAT_INT64 ? *static_cast<const int64_t*>(property->data) : 0;
            (event.reply_userdata == displayWidthProperty ? displayWidth_ : displayHeight_) = value;
            updateVideoSize();
        }
        if (event.reply_userdata == videoTrackProperty)
            hasVideoTrack_ = property->format == MPV_FORMAT_INT64;
        if (event.reply_userdata == eofReachedProperty && property->format == MPV_FORMAT_FLAG)
            eofReached_ = *static_cast<const int*>(property->data) != 0;
        // The end came without a single picture of a video track: mpv ran
        // through a movie it cannot decode.
        if (eofReached_ && !videoDecoded_ && hasVideoTrack_)
            fail(Failure::decode, QStringLiteral("no picture could be decoded"));
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* message = static_cast<const mpv_event_log_message*>(event.data);
        // A decoder that fails before it has shown a single picture: give a
        // slow first picture a moment, then report the movie as undecodable.
        if (isVideoDecoderLog(message->prefix) && !videoDecoded_ && !decodeCheckScheduled_) {
            decodeCheckScheduled_ = true;
            const QString detail = QString::fromUtf8(message->text).trimmed();
            scheduler_.after(kDecodeGraceSeconds, this, [this, detail] {
                decodeCheckScheduled_ = false;
                if (!videoDecoded_ && handle_ != nullptr)
                    fail(Failure::decode, detail);
            });
        }
        break;
    }
    default:
        break;
    }
}

void MpvPlayer::updateVideoSize()
{
    if (displayWidth_ <= 0 || displayHeight_ <= 0)
        return;
    // mpv's size is the stored picture's.
    QSize size(static_cast<int>(displayWidth_), static_cast<int>(displayHeight_));
    if (media::swapsSides(upright_))
        size.transpose();
    videoDecoded_ = true;
    if (size == videoSize_)
        return;
    videoSize_ = size;
    // A picture rendered before the size was known is redrawn at it.
    if (render_ != nullptr && renderedFrames_ > 0)
        renderFrame();
}

void MpvPlayer::fail(Failure failure, const QString& detail)
{
    if (failed_ && failure != Failure::reverse)
        return;
    if (failure != Failure::reverse) {
        failed_ = true;
        // A failed player shows nothing more: its seeks would never end.
        cancelSeeks();
    }
    playing_ = false;
    if (handle_ != nullptr) {
        int paused = 1;
        mpv_set_property(handle_, "pause", MPV_FORMAT_FLAG, &paused);
    }
    // Never from inside a call of the model: the handler runs on a later turn.
    scheduler_.after(0, this, [this, failure, detail] {
        if (failureHandler_)
            failureHandler_(failure, detail);
    });
}

// ---- Rendering ----

void MpvPlayer::renderUpdate()
{
    renderPosted_ = false;
    if (render_ == nullptr)
        return;
    if (mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME)
        renderFrame();
}

QSize MpvPlayer::renderSize() const
{
    if (videoSize_.isEmpty())
        return {};
    if (renderBox_.isEmpty())
        return videoSize_;
    return videoSize_.scaled(renderBox_, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

void MpvPlayer::renderFrame()
{
    // mpv has to render every picture it offers: a seek ends only once its
    // picture has been rendered.
    QSize size = renderSize();
    if (size.isEmpty())
        size = QSize(16, 16);
    // mpv renders the picture as stored; a turned one goes through stored_.
    const bool turned = !upright_.isIdentity();
    if (turned && media::swapsSides(upright_))
        size.transpose();
    QImage& target = turned ? stored_ : frame_;
    if (target.size() != size)
        target = QImage(size, QImage::Format_RGB32);
    QElapsedTimer timer;
    timer.start();
    int sizeParam[2] = {size.width(), size.height()};
    size_t stride = static_cast<size_t>(target.bytesPerLine());
    // "bgr0" (blue, green, red, pad in memory) is QImage::Format_RGB32 on little-endian machines.
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, sizeParam},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, target.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(render_, params) < 0)
        return;
    // mpv leaves the pad byte at 0; QImage's RGB32 wants it at 0xFF, else
    // the picture counts as transparent wherever it is drawn with alpha.
    for (int row = 0; row < size.height(); ++row) {
        auto* pixel = reinterpret_cast<uint32_t*>(target.scanLine(row));
        for (int column = 0; column < size.width(); ++column)
            pixel[column] |= 0xFF000000u;
    }
    if (turned)
        frame_ = stored_.transformed(upright_);
    renderSeconds_ += static_cast<double>(timer.nsecsElapsed()) / 1e9;
    ++renderedFrames_;
    if (!holdPictures_)
        emit frameRendered();
}

void MpvPlayer::releasePictures()
{
    if (!holdPictures_)
        return;
    holdPictures_ = false;
    if (!frame_.isNull())
        emit frameRendered();
}

void MpvPlayer::setRenderBox(QSize box)
{
    if (box == renderBox_)
        return;
    renderBox_ = box;
    // Redraw the shown picture at the new size.
    if (render_ != nullptr && !videoSize_.isEmpty())
        renderFrame();
}

int64_t MpvPlayer::droppedFrames() const
{
    int64_t count = 0;
    if (handle_ != nullptr)
        mpv_get_property(handle_, "frame-drop-count", MPV_FORMAT_INT64, &count);
    return count;
}

// ---- Transport ----

bool MpvPlayer::command(std::initializer_list<const char*> args)
{
    if (handle_ == nullptr)
        return false;
    std::vector<const char*> list(args);
    list.push_back(nullptr);
    return mpv_command(handle_, list.data()) >= 0;
}

void MpvPlayer::applyRate()
{
    if (handle_ == nullptr)
        return;
    double speed = std::max(0.01, std::abs(rate_));
    mpv_set_property(handle_, "speed", MPV_FORMAT_DOUBLE, &speed);
    mpv_set_property_string(handle_, "play-dir", rate_ < 0 ? "backward" : "forward");
    backward_ = rate_ < 0;
    // Sound only at normal speed: sped-up or backward audio is noise.
    int mute = rate_ != 1 ? 1 : 0;
    mpv_set_property(handle_, "mute", MPV_FORMAT_FLAG, &mute);
    int paused = playing_ && !failed_ ? 0 : 1;
    mpv_set_property(handle_, "pause", MPV_FORMAT_FLAG, &paused);
    if (playing_ && rate_ < 0)
        watchReverseStart();
}

void MpvPlayer::watchReverseStart()
{
    scheduler_.cancel(reverseWatch_);
    const std::optional<double> startedAt = shownPictureTime();
    if (!startedAt || *startedAt < 0.05)
        return;
    reverseWatch_ = scheduler_.after(kReverseStartSeconds, this, [this, from = *startedAt] {
        reverseWatch_ = 0;
        // mpv's own time: the clock-run time between pictures would hide a stall.
        const std::optional<double> now = shownPictureTime();
        if (playing_ && rate_ < 0 && (!now || *now >= from))
            fail(Failure::reverse, QStringLiteral("backward playback did not start"));
    });
}

void MpvPlayer::play()
{
    setRate(1);
}

void MpvPlayer::pause()
{
    playing_ = false;
    scheduler_.cancel(reverseWatch_);
    if (handle_ != nullptr) {
        int paused = 1;
        mpv_set_property(handle_, "pause", MPV_FORMAT_FLAG, &paused);
    }
}

double MpvPlayer::rate() const
{
    return playing_ ? rate_ : 0.0;
}

void MpvPlayer::setRate(double rate)
{
    if (rate == 0 || failed_) {
        pause();
        return;
    }
    rate_ = rate;
    playing_ = true;
    if (loaded_)
        applyRate();
}

void MpvPlayer::setVolume(double volume)
{
    if (handle_ == nullptr)
        return;
    double percent = std::clamp(volume, 0.0, 1.0) * 100.0;
    mpv_set_property(handle_, "volume", MPV_FORMAT_DOUBLE, &percent);
}

double MpvPlayer::frameDuration() const
{
    const bool valid = source_.frameRateNum > 0 && source_.frameRateDen > 0;
    return valid ? double(source_.frameRateDen) / double(source_.frameRateNum) : 1.0 / 30.0;
}

double MpvPlayer::frameStart(double t) const
{
    if (source_.pictureStart)
        return source_.pictureStart(t);
    const bool valid = source_.frameRateNum > 0 && source_.frameRateDen > 0;
    const double num = valid ? static_cast<double>(source_.frameRateNum) : 30.0;
    const double den = valid ? static_cast<double>(source_.frameRateDen) : 1.0;
    // A hair of slack so that a time already on a frame start stays on it.
    const double index = std::floor(std::max(0.0, t) * num / den + 1e-6);
    return index * den / num;
}

void MpvPlayer::seek(double seconds, double toleranceBefore, double toleranceAfter,
                     std::function<void(bool)> completion)
{
    PendingSeek request{seconds, toleranceBefore, toleranceAfter, std::move(completion)};
    if (handle_ == nullptr || failed_ || unloaded_) {
        endSeek(std::move(request.completion), false);
        return;
    }
    if (!loaded_) {
        // Only the newest seek before the movie is loaded is worth sending.
        if (seekBeforeLoad_)
            endSeek(std::move(seekBeforeLoad_->completion), false);
        if (seekAtLoad_) {
            endSeek(std::move(seekAtLoad_->completion), false);
            seekAtLoad_.reset();
        }
        seekBeforeLoad_ = std::move(request);
        return;
    }
    sendSeek(request);
}

void MpvPlayer::sendSeek(const PendingSeek& request)
{
    eofReached_ = false;
    if (backward_ && !(playing_ && rate_ < 0))
        turnForward();
    const auto [position, flags] = seekPosition(request);
    aimOnKeyframe(position);
    if (!command({"seek", position.c_str(), flags})) {
        endSeek(request.completion, false);
        return;
    }
    if (!carriedKeys_.empty()) {
        // mpv's times until the seek's picture are guesses from the byte
        // position; the part is known once it is there.
        seekPart_ = carriedKeyAt(request.seconds).part;
        carriedSeeking_ = true;
    }
    if (request.completion)
        seekCompletions_.push_back(request.completion);
}

std::pair<std::string, const char*> MpvPlayer::seekPosition(const PendingSeek& request, bool atLoad) const
{
    const double target = std::max(0.0, request.seconds);
    if (!carriedKeys_.empty()) {
        // mpv's times repeat in such a movie and its seeks by time land in
        // whichever part the search finds: it goes to the keyframe by byte.
        // Half a transport packet early, so that it syncs on that packet.
        const CarriedKey& key = carriedKeyAt(target);
        const double bytes = std::max(0.0, static_cast<double>(key.pos) - 94.0);
        char position[64];
        std::snprintf(position, sizeof position, "%.9f", 100.0 * bytes / static_cast<double>(fileBytes_));
        return {position, "absolute-percent+keyframes"};
    }
    std::optional<double> keyframe;
    if (request.toleranceBefore > 0 || request.toleranceAfter > 0) {
        // The keyframe nearest the target within the window, if any.
        const double lo = target - request.toleranceBefore;
        const double hi = target + request.toleranceAfter;
        for (const double candidate : source_.keyframes)
            if (candidate >= lo && candidate <= hi
                && (!keyframe || std::abs(candidate - target) < std::abs(*keyframe - target)))
                keyframe = candidate;
    }
    // An exact seek to a keyframe's own frame: aiming just before it (below)
    // would make mpv decode the whole GOP before it; a keyframe seek shows
    // it at once.
    if (!keyframe && request.toleranceBefore <= 0 && request.toleranceAfter <= 0) {
        const double start = frameStart(target);
        const auto next = std::lower_bound(source_.keyframes.begin(), source_.keyframes.end(),
                                           start - frameDuration() / 2);
        if (next != source_.keyframes.end() && std::abs(*next - start) < frameDuration() / 2)
            keyframe = *next;
    }
    char position[64];
    // In a transport stream the demuxer's seek by time lands on any packet
    // before the time, not on a keyframe; the decoder then waits for the
    // next keyframe and mpv shows that instead. Seeks there are exact
    // (aimOnKeyframe sends the demuxer far enough back).
    if (keyframe && !systemStream_) {
        // A load's start position is always reached exactly: the
        // keyframe's own time there.
        std::snprintf(position, sizeof position, "%.6f", atLoad ? *keyframe : keyframeSeekTime(*keyframe));
        return {position, "absolute+keyframes"};
    }
    // mpv shows the first picture at or after the target; aim a little
    // before the start of the wanted frame so rounding of the container's
    // timestamps cannot skip to the next one.
    const double start = keyframe ? *keyframe : frameStart(target);
    std::snprintf(position, sizeof position, "%.6f", std::max(0.0, start - 0.001));
    return {position, "absolute+exact"};
}

double MpvPlayer::keyframeSeekTime(double keyframe) const
{
    // The demuxer finds a keyframe by its index time: its decode time,
    // counted from the movie's first decode time on. With B-frames that can
    // lie after the time it is shown (a variable frame rate, whose first
    // pictures wait longer than this one), and a seek to the shown time then
    // lands on the keyframe before. Halfway to the next keyframe is past the
    // one and short of the other.
    const auto next = std::upper_bound(source_.keyframes.begin(), source_.keyframes.end(), keyframe + 1e-6);
    const double gap = next != source_.keyframes.end() ? *next - keyframe : 1.0;
    return keyframe + gap / 2;
}

void MpvPlayer::turnForward()
{
    // mpv keeps playing backward in mind through a pause, and its seeks then
    // show the picture that backward play would start from (for a keyframe,
    // the last one of its group), not the one asked for. Set before the
    // seek and not queued: mpv answers the turn with a seek to where it is,
    // which the seek sent next must replace, and a queued setting would
    // come after that seek (mpv runs a synchronous command first).
    mpv_set_property_string(handle_, "play-dir", "forward");
    backward_ = false;
    // Paused, the rate only tells which way the movie last went (its end
    // is judged by it): forward now.
    rate_ = 1;
}

void MpvPlayer::aimOnKeyframe(const std::string& position)
{
    if (!systemStream_ || !carriedKeys_.empty() || handle_ == nullptr)
        return;
    // mpv seeks its demuxer this far before an exact target: back past the
    // keyframe at or before it, and a few frames more, since the demuxer
    // compares decode times, which run behind the keyframe's display time.
    const double aimed = std::strtod(position.c_str(), nullptr);
    const auto after = std::upper_bound(source_.keyframes.begin(), source_.keyframes.end(), aimed + 0.002);
    const double keyframe = after == source_.keyframes.begin() ? 0.0 : *std::prev(after);
    double offset = std::max(0.0, aimed - keyframe) + std::max(0.1, 6 * frameDuration());
    // Queued ahead of the seek, so mpv takes it first; never a wait on
    // mpv's core here, which may be handling an event of ours.
    mpv_set_property_async(handle_, 0, "hr-seek-demuxer-offset", MPV_FORMAT_DOUBLE, &offset);
}

void MpvPlayer::finishSeeks(bool finished)
{
    std::vector<std::function<void(bool)>> done;
    done.swap(seekCompletions_);
    for (size_t i = 0; i < done.size(); ++i)
        done[i](finished && i + 1 == done.size());
}

void MpvPlayer::endSeek(std::function<void(bool)> completion, bool finished)
{
    // Without a context: the caller may release this player before the next
    // turn, and the completion must still come.
    if (completion)
        scheduler_.after(0, nullptr, [done = std::move(completion), finished] { done(finished); });
}

void MpvPlayer::cancelSeeks()
{
    if (seekAtLoad_) {
        endSeek(std::move(seekAtLoad_->completion), false);
        seekAtLoad_.reset();
    }
    if (seekBeforeLoad_) {
        endSeek(std::move(seekBeforeLoad_->completion), false);
        seekBeforeLoad_.reset();
    }
    std::vector<std::function<void(bool)>> waiting;
    waiting.swap(seekCompletions_);
    for (auto& completion : waiting)
        endSeek(std::move(completion), false);
}

std::optional<double> MpvPlayer::currentTime() const
{
    const std::optional<double> seconds = playerTime();
    if (!seconds || carriedKeys_.empty())
        return seconds;
    // mpv's time read just now may be past a restart whose notice has not
    // been handled yet (a pause right there).
    return *seconds + partShifts_[partAt(*seconds)];
}

std::optional<double> MpvPlayer::playerTime() const
{
    if (handle_ == nullptr || !loaded_)
        return std::nullopt;
    // mpv's duration of a movie whose clock restarts spans one part: at its
    // end mpv's own time there is the end (carried on by the caller).
    if (eofReached_ && rate_ >= 0 && !carriedKeys_.empty())
        return shownPictureTime();
    // At the end mpv holds the last picture and reports its start; the
    // movie's time there is its duration. (Played backwards, the end is the
    // first picture, whose time is already right.)
    if (eofReached_ && rate_ >= 0) {
        double duration = 0;
        if (mpv_get_property(handle_, "duration", MPV_FORMAT_DOUBLE, &duration) >= 0 && std::isfinite(duration))
            return duration;
    }
    if (eofReached_)
        return shownPictureTime();
    if (!playing_)
        return shownPictureTime();
    const std::optional<double> shown = observedTime_ ? observedTime_ : shownPictureTime();
    if (!shown)
        return shown;
    const double seconds = *shown;
    // mpv's time moves a frame at a time; while playing, the time between
    // two pictures runs on the clock, as a player's clock does, so a 30 Hz
    // observer sees a new time at every tick. Never more than a frame ahead.
    const double now = scheduler_.clock().now();
    if (seconds != shownTime_) {
        shownTime_ = seconds;
        shownTimeAt_ = now;
        return seconds;
    }
    return seconds + rate_ * std::min(now - shownTimeAt_, frameDuration());
}

std::optional<double> MpvPlayer::shownPictureTime() const
{
    double seconds = 0;
    if (handle_ == nullptr || !loaded_ || mpv_get_property(handle_, "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0
        || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

Player::ObserverToken MpvPlayer::addPeriodicTimeObserver(double intervalSeconds, const QObject* context,
                                                         std::function<void(double)> tick)
{
    const ObserverToken token = nextToken_++;
    // The observer lives as long as its context object and this player.
    QPointer<const QObject> watched(context);
    const bool hasContext = context != nullptr;
    observers_[token] = scheduler_.every(intervalSeconds, this, [this, watched, hasContext, tick = std::move(tick)] {
        if (hasContext && !watched)
            return;
        if (const std::optional<double> seconds = currentTime())
            tick(*seconds);
    });
    return token;
}

void MpvPlayer::removeTimeObserver(ObserverToken token)
{
    const auto found = observers_.find(token);
    if (found == observers_.end())
        return;
    scheduler_.cancel(found->second);
    observers_.erase(found);
}

void MpvPlayer::unload()
{
    playing_ = false;
    scheduler_.cancel(reverseWatch_);
    cancelSeeks();
    if (loadDescriptor_ >= 0) {
        ::close(loadDescriptor_);
        loadDescriptor_ = -1;
    }
    command({"stop"});
    loaded_ = false;
    unloaded_ = true;
    frame_ = QImage();
    emit frameRendered();
}

void MpvPlayer::setFailureHandler(FailureHandler handler)
{
    failureHandler_ = std::move(handler);
}

std::shared_ptr<MpvPlayer> makeMpvPlayer(MpvPlayer::Source source, double volume)
{
    MpvPlayer::Options options;
    options.volume = volume;
    // Runs without a sound device (a test machine, a remote session) pick
    // mpv's silent output; no other output may be chosen from outside.
    if (qgetenv("VELMORA_AUDIO_OUTPUT") == "null")
        options.audioOutput = QStringLiteral("null");
    auto player = std::make_shared<MpvPlayer>(std::move(source), options);
    // The next clip's player starts from a core made meanwhile.
    mpvcores::prepareSpare(options.audioOutput);
    return player;
}

// ---- A movie whose clock restarts ----

void MpvPlayer::readCarriedClock(AVFormatContext* context, int descriptor)
{
    struct stat status {};
    if (!media::prepareStreams(context) || ::fstat(descriptor, &status) != 0 || status.st_size <= 0)
        return;
    const AVStream* video = media::firstVideoStream(context);
    if (video == nullptr || video->time_base.num <= 0 || video->time_base.den <= 0)
        return;
    const double secondsPerTick = av_q2d(video->time_base);
    std::vector<CarriedKey> keys;
    std::vector<double> shifts;
    for (const media::CarriedKeyframe& key : media::carriedKeyframes(context)) {
        if (key.pos < 0)
            continue;
        const double shift = static_cast<double>(key.shift) * secondsPerTick;
        if (shifts.empty() || shift != shifts.back())
            shifts.push_back(shift);
        keys.push_back({media::toSeconds(key.pts, context, video), shift, key.pos, shifts.size() - 1});
    }
    if (keys.empty())
        return;
    fileBytes_ = status.st_size;
    carriedKeys_ = std::move(keys);
    partShifts_ = std::move(shifts);
}

const MpvPlayer::CarriedKey& MpvPlayer::carriedKeyAt(double seconds) const
{
    // The keyframe that shows last at or before the time (a hair of slack
    // for times rounded to the frame), else the first one.
    const CarriedKey* found = &carriedKeys_.front();
    for (const CarriedKey& key : carriedKeys_)
        if (key.seconds <= seconds + 1e-4 && key.seconds >= found->seconds)
            found = &key;
    return *found;
}

size_t MpvPlayer::partAt(double playerSeconds) const
{
    // Played on, mpv's clock steps back where the file's clock restarts
    // (forward play), or jumps ahead into the part before (backward play);
    // otherwise it moves only the way it plays. Seeks set the part themselves.
    const double jump = frameDuration();
    if (!previousPlayerTime_ || carriedSeeking_)
        return part_;
    if (rate_ > 0 && playerSeconds < *previousPlayerTime_ - jump && part_ + 1 < partShifts_.size())
        return part_ + 1;
    if (rate_ < 0 && playerSeconds > *previousPlayerTime_ + jump && part_ > 0)
        return part_ - 1;
    return part_;
}

void MpvPlayer::followClockRestarts(double playerSeconds)
{
    part_ = partAt(playerSeconds);
    previousPlayerTime_ = playerSeconds;
}
