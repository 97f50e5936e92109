#include "ModelTestSupport.h"

#include "support/Fixtures.h"
#include "support/FrameNumbers.h"

#include <QProcess>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

using namespace modeltest;

namespace {

// Decoding stand-ins that record what was asked, from any thread, and can
// hold a request until the test lets it go.
class FakeDecoding {
public:
    struct Call {
        QString url;
        int count = 0;
        double duration = 0;
    };

    sourcevisuals::Makers makers()
    {
        return {
            [this](const QString& url, int count, double duration) {
                record(frameCalls_, {url, count, duration});
                waitIfHeld(url);
                enter();
                QList<QImage> images;
                for (int i = 0; i < count; ++i)
                    images.append(QImage(8, 6, QImage::Format_RGB32));
                leave();
                return images;
            },
            [this](const QString& url, int count) {
                record(peakCalls_, {url, count, 0});
                return QList<double>(count, peakValue);
            },
        };
    }

    // Requests for this file wait until release().
    void hold(const QString& url)
    {
        std::lock_guard lock(mutex_);
        held_ = url;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            held_.clear();
        }
        changed_.notify_all();
    }
    bool waitUntilHeldRequestStarted()
    {
        return QTest::qWaitFor([this] { return heldStarted_.load(); }, 10'000);
    }

    QList<Call> frameCalls() const
    {
        std::lock_guard lock(mutex_);
        return frameCalls_;
    }
    QList<Call> peakCalls() const
    {
        std::lock_guard lock(mutex_);
        return peakCalls_;
    }
    int mostAtOnce() const { return mostAtOnce_; }

    double peakValue = 0.5;

private:
    void record(QList<Call>& calls, Call call)
    {
        std::lock_guard lock(mutex_);
        calls.append(std::move(call));
    }
    void waitIfHeld(const QString& url)
    {
        std::unique_lock lock(mutex_);
        if (held_ != url)
            return;
        heldStarted_ = true;
        changed_.wait(lock, [&] { return held_ != url; });
    }
    void enter()
    {
        const int now = ++running_;
        int seen = mostAtOnce_.load();
        while (now > seen && !mostAtOnce_.compare_exchange_weak(seen, now)) {
        }
    }
    void leave() { --running_; }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QString held_;
    std::atomic<bool> heldStarted_{false};
    std::atomic<int> running_{0};
    std::atomic<int> mostAtOnce_{0};
    QList<Call> frameCalls_;
    QList<Call> peakCalls_;
};

class VisualsLoading : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        state->visualsMakers = decoding.makers();
        state->thumbnailPrefetch = [this](const QUuid& id, const QString& url, const QList<double>& times) {
            prefetches.append({id, url, times});
        };
    }

    // Lets the worker threads finish and their results reach the model.
    bool settle()
    {
        return QTest::qWaitFor(
            [this] {
                return state->visualsInFlight.isEmpty() && QThreadPool::globalInstance()->activeThreadCount() == 0;
            },
            10'000);
    }
    // Lets the cover queue finish and its results reach the model.
    static void settleCovers()
    {
        AppState::coverQueue().waitForDone(10'000);
        QCoreApplication::sendPostedEvents();
    }
    const SourceItem& item(const QUuid& id) const
    {
        for (const SourceItem& source : state->sources()) {
            if (source.id() == id)
                return source;
        }
        throw std::runtime_error("no such source");
    }

    struct Prefetch {
        QUuid id;
        QString url;
        QList<double> times;
    };

    FakeDecoding decoding;
    QList<Prefetch> prefetches;
};

TEST_F(VisualsLoading, FastSwitchingLoadsOnlyTheLastSource)
{
    QList<SourceItem> items;
    for (int i = 0; i < 6; ++i)
        items.append(makeItem(QStringLiteral("clip%1.mp4").arg(i), 10));
    const QList<QUuid> ids = add(items);
    // Five switches 0.04 s apart: each cancels the load the previous one scheduled.
    for (int i = 1; i <= 5; ++i) {
        state->select(ids[i], false, false, {});
        scheduler.advance(0.04);
    }
    EXPECT_TRUE(decoding.frameCalls().isEmpty());
    scheduler.advance(0.2);
    ASSERT_TRUE(settle());
    ASSERT_EQ(decoding.frameCalls().size(), 1);
    EXPECT_EQ(decoding.frameCalls()[0].url, QStringLiteral("/clips/clip5.mp4"));
    EXPECT_EQ(decoding.frameCalls()[0].count, 24);
    EXPECT_EQ(item(ids[5]).thumbnails.size(), 24);
    EXPECT_TRUE(item(ids[0]).thumbnails.isEmpty());
}

TEST_F(VisualsLoading, NoLoadWhenTheUserMovedOn)
{
    const QList<QUuid> ids = add({makeItem("a.mp4", 10), makeItem("b.mp4", 10)});
    state->scheduleVisuals(ids[1]); // b is not current
    scheduler.advance(0.3);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(decoding.frameCalls().isEmpty());
    // A source that is gone by then is passed over as well (the one that
    // took its place loads).
    state->scheduleVisuals(ids[0]);
    state->removeSource(ids[0]);
    scheduler.advance(0.3);
    ASSERT_TRUE(settle());
    for (const FakeDecoding::Call& call : decoding.frameCalls())
        EXPECT_NE(call.url, QStringLiteral("/clips/a.mp4"));
}

// A row that comes back into view before its cover arrived asks again; a
// file that gives no picture is not decoded again at every appearance.
TEST_F(VisualsLoading, OneCoverRequestPerSourceAndNoneAgainAfterAFailure)
{
    std::atomic<int> asked{0};
    std::atomic<bool> hold{true};
    state->visualsMakers.frameImages = [&asked, &hold](const QString& url, int, double) {
        ++asked;
        while (hold.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return url.endsWith(QStringLiteral("broken.mp4")) ? QList<QImage>() : QList<QImage>{QImage(8, 6, QImage::Format_RGB32)};
    };
    const QList<QUuid> ids = add({makeItem("broken.mp4", 10), makeItem("good.mp4", 10)});
    for (int appearance = 0; appearance < 3; ++appearance) {
        state->loadVisualsIfNeeded(ids[0]);
        state->loadVisualsIfNeeded(ids[1]);
    }
    hold = false;
    settleCovers();
    EXPECT_EQ(asked.load(), 2);
    EXPECT_EQ(item(ids[1]).thumbnails.size(), 1);
    EXPECT_TRUE(item(ids[0]).thumbnails.isEmpty());
    state->loadVisualsIfNeeded(ids[0]);
    state->loadVisualsIfNeeded(ids[1]); // has its cover
    settleCovers();
    EXPECT_EQ(asked.load(), 2);
}

// The source that becomes current when the current one is removed gets its
// pictures and waveform as if it had been clicked.
TEST_F(VisualsLoading, RemovingTheCurrentSourceLoadsTheNextOne)
{
    const QList<QUuid> ids = add({makeItem("a.mp4", 10), makeItem("b.mp4", 10), makeItem("c.mp4", 10)});
    state->select(ids[0], false, false, {});
    scheduler.advance(0.3);
    ASSERT_TRUE(settle());
    ASSERT_FALSE(item(ids[0]).waveform.isEmpty());

    state->removeSource(ids[0]);
    ASSERT_EQ(state->primaryID(), ids[1]);
    scheduler.advance(0.3);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(item(ids[1]).waveform.isEmpty());

    state->setSelection({ids[1]});
    state->removeSelected();
    ASSERT_EQ(state->primaryID(), ids[2]);
    scheduler.advance(0.3);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(item(ids[2]).waveform.isEmpty());
}

// Browsing any number of clips keeps film strips and waveforms for the few
// made current last; the others go back to the picture their row shows and
// load again when made current again.
TEST_F(VisualsLoading, OnlyTheSourcesShownLastKeepTheirFilmStripAndWaveform)
{
    constexpr int kept = sourcevisuals::kFullVisualsKept;
    QList<SourceItem> items;
    for (int i = 0; i < kept + 3; ++i)
        items.append(makeItem(QStringLiteral("clip%1.mp4").arg(i), 10));
    const QList<QUuid> ids = add(items);
    const auto show = [this](const QUuid& id) {
        state->select(id, false, false, {});
        scheduler.advance(0.3);
        return settle();
    };
    const auto full = [this](const QUuid& id) { return item(id).thumbnails.size() == 24 && !item(id).waveform.isEmpty(); };
    const auto loadsOf = [this](const QUuid& id) {
        const QList<FakeDecoding::Call> calls = decoding.frameCalls();
        return std::count_if(calls.begin(), calls.end(),
                             [&](const FakeDecoding::Call& call) { return call.url == item(id).url(); });
    };
    for (int i = 0; i < kept; ++i)
        ASSERT_TRUE(show(ids[i]));
    // The first one shown again counts as used last; nothing is made again.
    ASSERT_TRUE(show(ids[0]));
    EXPECT_EQ(loadsOf(ids[0]), 1);
    const QImage rowPicture = item(ids[1]).thumbnails.first();
    for (int i = kept; i < kept + 3; ++i)
        ASSERT_TRUE(show(ids[i]));

    QList<QUuid> holding;
    for (const QUuid& id : ids)
        if (full(id))
            holding.append(id);
    EXPECT_EQ(holding.size(), kept);
    EXPECT_TRUE(holding.contains(ids[0]));
    EXPECT_TRUE(holding.contains(ids.last()));
    for (const int dropped : {1, 2, 3}) {
        const SourceItem& source = item(ids[dropped]);
        EXPECT_EQ(source.thumbnails.size(), 1) << dropped;
        EXPECT_TRUE(source.waveform.isEmpty() && source.waveformNorm.isEmpty() && source.waveCoarse.isEmpty())
            << dropped;
    }
    EXPECT_TRUE(item(ids[1]).thumbnails.first() == rowPicture);

    // Made current again, a source that let go loads again.
    ASSERT_TRUE(show(ids[1]));
    EXPECT_EQ(loadsOf(ids[1]), 2);
    EXPECT_TRUE(full(ids[1]));
    EXPECT_FALSE(full(ids[4]));
}

TEST_F(VisualsLoading, FullVisualsFillEveryFieldAndPrefetch)
{
    decoding.peakValue = 1.4; // measured peaks may exceed 1; the normalised ones may not
    const QList<QUuid> ids = add({makeItem("long.mp4", 600), makeItem("short.mp4", 5)});
    state->timelineStart = 50;
    state->loadVisuals(0);
    state->loadVisuals(1);
    ASSERT_TRUE(settle());

    const SourceItem& longClip = item(ids[0]);
    EXPECT_EQ(longClip.thumbnails.size(), 24);
    EXPECT_EQ(longClip.waveform.size(), 20'000);
    EXPECT_EQ(longClip.waveform.first(), 1.4);
    EXPECT_EQ(longClip.waveformNorm.size(), 20'000);
    EXPECT_EQ(longClip.waveformNorm.first(), 1.0);
    EXPECT_EQ(longClip.waveCoarse.size(), 4000);
    EXPECT_EQ(item(ids[1]).waveform.size(), 320);
    QList<int> counts;
    for (const FakeDecoding::Call& call : decoding.peakCalls())
        counts.append(call.count);
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (QList<int>{320, 20'000}));

    // Each source's 36 prefetch times, windows kept inside the clip.
    ASSERT_EQ(prefetches.size(), 2);
    for (const Prefetch& prefetch : prefetches) {
        ASSERT_EQ(prefetch.times.size(), 36);
        EXPECT_EQ(prefetch.url, item(prefetch.id).url());
    }
    const Prefetch& forLong = prefetches[0].id == ids[0] ? prefetches[0] : prefetches[1];
    EXPECT_DOUBLE_EQ(forLong.times[0], 25);
    EXPECT_DOUBLE_EQ(forLong.times[12], 50 + 12.5);
    EXPECT_DOUBLE_EQ(forLong.times[24], 50 + 6.25);
}

TEST_F(VisualsLoading, PrefetchStartsAtTheWindowsThatFit)
{
    const QList<QUuid> ids = add({makeItem("minute.mp4", 60), makeItem("empty.mp4", 0)});
    state->timelineStart = 50;
    state->prefetchFilmStrip(0);
    state->prefetchFilmStrip(1); // no duration, no prefetch
    state->prefetchFilmStrip(7);
    ASSERT_EQ(prefetches.size(), 1);
    EXPECT_EQ(prefetches[0].id, ids[0]);
    EXPECT_DOUBLE_EQ(prefetches[0].times[12] - 30.0 / 24, 30);
    EXPECT_DOUBLE_EQ(prefetches[0].times[24] - 15.0 / 24, 45);
}

TEST_F(VisualsLoading, OneLoadPerSourceAtATime)
{
    const QList<QUuid> ids = add({makeItem("a.mp4", 10)});
    decoding.hold(QStringLiteral("/clips/a.mp4"));
    state->loadVisuals(0);
    ASSERT_TRUE(decoding.waitUntilHeldRequestStarted());
    state->loadVisuals(0);
    state->loadVisuals(0);
    EXPECT_TRUE(state->visualsInFlight.contains(ids[0]));
    decoding.release();
    ASSERT_TRUE(settle());
    EXPECT_EQ(decoding.frameCalls().size(), 1);
    EXPECT_FALSE(state->visualsInFlight.contains(ids[0]));
    // Done, it may load again (a clip without sound does, each time it becomes current).
    state->loadVisuals(0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(decoding.frameCalls().size(), 2);
}

TEST_F(VisualsLoading, ResultsOfARemovedSourceLandNowhere)
{
    // The load starts for b at position 1; b is removed while it runs and c
    // moves up to position 1. The results must not land on c.
    const QList<QUuid> ids = add({makeItem("a.mp4", 10), makeItem("b.mp4", 10), makeItem("c.mp4", 10)});
    decoding.hold(QStringLiteral("/clips/b.mp4"));
    state->loadVisuals(1);
    ASSERT_TRUE(decoding.waitUntilHeldRequestStarted());
    state->removeSource(ids[1]);
    decoding.release();
    ASSERT_TRUE(settle());
    for (const SourceItem& source : state->sources()) {
        EXPECT_TRUE(source.thumbnails.isEmpty()) << source.fileName().toStdString();
        EXPECT_TRUE(source.waveform.isEmpty()) << source.fileName().toStdString();
    }
    EXPECT_TRUE(prefetches.isEmpty());
    EXPECT_TRUE(state->visualsInFlight.isEmpty());
}

TEST_F(VisualsLoading, ResultsFollowTheirSourceWhenTheListIsReordered)
{
    const QList<QUuid> ids = add({makeItem("a.mp4", 10), makeItem("b.mp4", 10)});
    decoding.hold(QStringLiteral("/clips/a.mp4"));
    state->loadVisuals(0);
    ASSERT_TRUE(decoding.waitUntilHeldRequestStarted());
    state->setSources({state->sources()[1], state->sources()[0]});
    decoding.release();
    ASSERT_TRUE(settle());
    EXPECT_EQ(item(ids[0]).thumbnails.size(), 24);
    EXPECT_TRUE(item(ids[1]).thumbnails.isEmpty());
    ASSERT_EQ(prefetches.size(), 1);
    EXPECT_EQ(prefetches[0].id, ids[0]);
}

TEST_F(VisualsLoading, CoversOneAtATimeForTheSourcesAskedFor)
{
    // The import asks for the first forty covers; later rows ask as they
    // come into view.
    QList<SourceItem> items;
    for (int i = 0; i < 100; ++i)
        items.append(makeItem(QStringLiteral("clip%1.mp4").arg(i, 3, 10, QLatin1Char('0')), 10));
    const QList<QUuid> ids = add(items);
    for (int i = 0; i < sourcevisuals::kCoverSources; ++i)
        state->loadCover(i);
    settleCovers();
    QList<FakeDecoding::Call> calls = decoding.frameCalls();
    ASSERT_EQ(calls.size(), 40);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(calls[i].url, item(ids[i]).url()) << "covers are made in the order asked for";
        EXPECT_EQ(calls[i].count, 1);
        EXPECT_EQ(item(ids[i]).thumbnails.size(), 1);
    }
    EXPECT_EQ(decoding.mostAtOnce(), 1);
    EXPECT_TRUE(item(ids[40]).thumbnails.isEmpty());

    // The 41st row comes into view; rows that have a cover ask for nothing.
    state->loadVisualsIfNeeded(ids[40]);
    state->loadVisualsIfNeeded(ids[3]);
    state->loadCover(5);
    state->loadCover(-1);
    state->loadCover(100);
    settleCovers();
    calls = decoding.frameCalls();
    ASSERT_EQ(calls.size(), 41);
    EXPECT_EQ(calls[40].url, item(ids[40]).url());
    EXPECT_EQ(calls[40].duration, 10);

    // Becoming current replaces the cover by the film strip.
    state->select(ids[40], false, false, {});
    scheduler.advance(0.2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(item(ids[40]).thumbnails.size(), 24);
}

TEST_F(VisualsLoading, ALateCoverNeitherReplacesTheFilmStripNorLandsElsewhere)
{
    const QList<QUuid> ids = add({makeItem("a.mp4", 10), makeItem("b.mp4", 10)});
    // a's cover is held while its full visuals arrive.
    decoding.hold(QStringLiteral("/clips/a.mp4"));
    state->loadCover(0);
    ASSERT_TRUE(decoding.waitUntilHeldRequestStarted());
    state->visualsMakers.frameImages = [](const QString&, int count, double) {
        return QList<QImage>(count, QImage(8, 6, QImage::Format_RGB32));
    };
    state->loadVisuals(0);
    ASSERT_TRUE(settle());
    ASSERT_EQ(item(ids[0]).thumbnails.size(), 24);
    decoding.release();
    settleCovers();
    EXPECT_EQ(item(ids[0]).thumbnails.size(), 24);
    EXPECT_TRUE(item(ids[1]).thumbnails.isEmpty());
}

// The application may end while a cover is being made: the end waits for
// that one, which still finds the application, and drops the covers not yet
// begun. The ending is the point, so the model runs in a child process: this
// same test, told so by the environment.
TEST_F(VisualsLoading, TheApplicationsEndWaitsForTheCoverBeingMadeAndDropsTheRest)
{
    static const char* const markVariable = "VELMORA_COVER_EXIT_MARK";
    if (const char* mark = std::getenv(markVariable)) {
        state->visualsMakers.frameImages = [path = std::string(mark)](const QString& url, int, double) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::ofstream(path, std::ios::app)
                << url.toStdString() << (QCoreApplication::instance() != nullptr ? " app" : " gone") << '\n';
            return QList<QImage>();
        };
        add({makeItem("a.mp4", 10), makeItem("b.mp4", 10)});
        state->loadCover(0);
        state->loadCover(1);
        ASSERT_TRUE(QTest::qWaitFor([] { return AppState::coverQueue().activeThreadCount() == 1; }, 10'000));
        return; // the process ends with a's cover half made and b's waiting
    }

    const std::filesystem::path mark = testsupport::freshFolder("cover-exit") / "made";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(markVariable, QString::fromStdString(mark.string()));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=VisualsLoading.TheApplicationsEndWaitsForTheCoverBeingMadeAndDropsTheRest")});
    ASSERT_TRUE(child.waitForFinished(60'000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    std::ifstream in(mark);
    const std::string made((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(made, "/clips/a.mp4 app\n");
}

} // namespace

namespace {

// The real decoding, end to end: the fixture shows its frame numbers and
// carries a 440 Hz tone, except ntsc.mp4, which has no sound.
class VisualsFromMedia : public ModelTest {
protected:
    QUuid addClip(const std::string& name, double duration)
    {
        return add({SourceItem(QString::fromStdString(testsupport::fixture(name)), makeInfo(duration))}).first();
    }
    bool settle()
    {
        return QTest::qWaitFor([this] { return state->visualsInFlight.isEmpty(); }, 20'000);
    }
};

TEST_F(VisualsFromMedia, FilmStripAndWaveformOfAClip)
{
    const QUuid id = addClip("framenumbers.mp4", 12);
    QList<double> prefetched;
    state->thumbnailPrefetch = [&](const QUuid&, const QString&, const QList<double>& times) { prefetched = times; };
    scheduler.advance(0.2); // the debounced load of the current source
    ASSERT_FALSE(state->visualsInFlight.isEmpty());
    ASSERT_TRUE(settle());
    const SourceItem& source = state->sources().first();
    ASSERT_EQ(source.id(), id);
    ASSERT_EQ(source.thumbnails.size(), 24);
    for (int i = 0; i < 24; ++i) {
        EXPECT_LE(source.thumbnails[i].width(), 200);
        EXPECT_LE(source.thumbnails[i].height(), 200);
        const int frame = testsupport::frameNumberOf(source.thumbnails[i]);
        EXPECT_LE(std::fabs(frame / 25.0 - (0.25 + 0.5 * i)), 0.5 + 1e-9) << i;
    }
    // 12 s × 40 = 480 peaks (one more when the decoded sound runs a little long).
    EXPECT_GE(source.waveform.size(), 480);
    EXPECT_LE(source.waveform.size(), 481);
    EXPECT_EQ(source.waveformNorm, source.waveform);
    EXPECT_EQ(source.waveCoarse, source.waveform);
    EXPECT_EQ(prefetched.size(), 36);
}

TEST_F(VisualsFromMedia, ClipWithoutSoundHasNoWaveformAndLoadsAgain)
{
    addClip("ntsc.mp4", 3);
    state->loadVisuals(0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(state->sources().first().thumbnails.size(), 24);
    EXPECT_TRUE(state->sources().first().waveform.isEmpty());
    // Becoming current again schedules another load.
    const QUuid other = add({makeItem("other.mp4", 5)}).first();
    state->select(other, false, false, {});
    state->select(state->sources().first().id(), false, false, {});
    EXPECT_TRUE(state->visualsWork.isPending());
}

} // namespace
