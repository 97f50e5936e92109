// Where the editing and transport commands land on sources whose pictures
// start after the movie's clock (a transport stream's sound comes first) or
// at irregular times: on a picture's own start, the one the preview shows
// and an export starts with there, named by the timecode.
#include "ModelTestSupport.h"

#include "store/Loc.h"
#include "store/TC.h"

#include <cmath>
#include <functional>

using namespace modeltest;

namespace {

constexpr int64_t kClock = 90000;
constexpr double kDuration = 20;
constexpr int64_t kGop = 12;

// A steady track on a 90 kHz clock whose first picture starts offsetTicks
// after time 0.
struct Steady {
    FrameRate rate;
    const char* offsetName;
    int64_t offsetTicks;

    int64_t tick(int64_t n) const { return offsetTicks + std::llround(double(n) * kClock * rate.den / rate.num); }
    // Where picture n starts, as the probe reads it off the clock.
    double picture(int64_t n) const { return static_cast<double>(tick(n)) * 1 / kClock; }
    double frame() const { return rate.oneFrame(); }
    std::string name() const { return rate.shortLabel() + " fps, " + offsetName; }

    SourceItem item() const
    {
        std::vector<int64_t> ticks;
        std::vector<double> keys;
        for (int64_t n = 0; picture(n) < kDuration; ++n) {
            ticks.push_back(tick(n));
            if (n % kGop == 0)
                keys.push_back(picture(n));
        }
        MediaInfo info = makeInfo(kDuration, rate.num, rate.den, keys);
        info.pictures = PictureTimes::fromTicks(ticks, 1, kClock, rate);
        return SourceItem("/clips/camera.mts", info);
    }
};

std::vector<Steady> steadySources()
{
    std::vector<Steady> sources;
    for (const FrameRate rate : {FrameRate(24000, 1001), FrameRate(25, 1), FrameRate(30000, 1001), FrameRate(50, 1),
                                 FrameRate(60000, 1001)}) {
        const double frameTicks = double(kClock) * rate.den / rate.num;
        sources.push_back({rate, "picture first (at 0, the sound after it)", 0});
        sources.push_back({rate, "picture 21.3 ms after the sound", 1920});
        sources.push_back({rate, "picture just under half a frame late", std::llround(0.49 * frameTicks)});
        sources.push_back({rate, "picture just over half a frame late", std::llround(0.51 * frameTicks)});
    }
    return sources;
}

struct Landing {
    const char* name;
    // Does the command and answers the time it landed on.
    std::function<double(AppState&, const Steady&)> act;
    int64_t picture;
};

class PictureLanding : public ModelTest {};

// Keyframes every 12 pictures. On every rate and picture offset, each
// command lands on the same picture.
TEST_F(PictureLanding, EveryCommandLandsOnThePictureItNames)
{
    const auto active = [](AppState& state) { return state.sources()[0].segments[0]; };
    const Landing landings[] = {
        {"I at picture 125 snaps to keyframe 120",
         [&](AppState& state, const Steady& s) {
             state.setPlayhead(s.picture(125));
             state.setInPoint(state.playhead());
             EXPECT_EQ(state.playhead(), active(state).inPoint) << "the playhead follows";
             return active(state).inPoint;
         },
         120},
        {"O at picture 245 snaps to keyframe 240 (its export ends at picture 239)",
         [&](AppState& state, const Steady& s) {
             state.setPlayhead(s.picture(245));
             state.setOutPoint(state.playhead());
             return active(state).outPoint;
         },
         240},
        {"Alt+Right from picture 125", [](AppState& state, const Steady& s) {
             state.setPlayhead(s.picture(125));
             state.jumpToKeyframe(1);
             return state.playhead();
         }, 132},
        {"Alt+Left from picture 125", [](AppState& state, const Steady& s) {
             state.setPlayhead(s.picture(125));
             state.jumpToKeyframe(-1);
             return state.playhead();
         }, 120},
        {"Right from picture 125", [](AppState& state, const Steady& s) {
             state.setPlayhead(s.picture(125));
             state.stepFrames(1);
             return state.playhead();
         }, 126},
        {"Left from picture 125", [](AppState& state, const Steady& s) {
             state.setPlayhead(s.picture(125));
             state.stepFrames(-1);
             return state.playhead();
         }, 124},
        {"a time 0.4 frame past picture 77 (a ruler click)", [](AppState& state, const Steady& s) {
             state.scrub(s.picture(77) + 0.4 * s.frame());
             return state.playhead();
         }, 77},
        {"a split at picture 200", [&](AppState& state, const Steady& s) {
             state.setPlayhead(s.picture(200));
             state.splitAtPlayhead();
             const QList<Segment> list = state.sources()[0].segments;
             EXPECT_EQ(list.size(), 2);
             EXPECT_EQ(list.first().outPoint, list.last().inPoint);
             return list.last().inPoint;
         }, 200},
        {"the In handle dragged to 0.3 frame past picture 150", [&](AppState& state, const Steady& s) {
             state.updateEdgeDrag(0, true, s.picture(150) + 0.3 * s.frame(), 0, s.frame());
             state.commitEdgeDrag();
             return active(state).inPoint;
         }, 150},
        {"the Out handle dragged to 0.4 frame before picture 300", [&](AppState& state, const Steady& s) {
             state.updateEdgeDrag(0, false, s.picture(300) - 0.4 * s.frame(), 0, s.frame());
             state.commitEdgeDrag();
             return active(state).outPoint;
         }, 300},
    };
    for (const Steady& source : steadySources()) {
        for (const Landing& landing : landings) {
            state = std::make_unique<AppState>(scheduler);
            PlayheadStore::shared().setValue(0);
            add({source.item()});
            const double landed = landing.act(*state, source);
            EXPECT_EQ(landed, source.picture(landing.picture)) << source.name() << ": " << landing.name << " landed "
                << (landed - source.picture(landing.picture)) / source.frame() << " frames off";
        }
    }
}

// The timecode of the In names its picture: frames from the first picture,
// counted on from the frame of the clock that picture starts in.
TEST_F(PictureLanding, TheTimecodeNamesThePicture)
{
    const struct {
        Steady source;
        const char* in; // keyframe 120
    } cases[] = {
        {{FrameRate(25, 1), "21.3 ms late", 1920}, "入点 00:00:04:20"},
        {{FrameRate(25, 1), "at 0", 0}, "入点 00:00:04:20"},
        {{FrameRate(30000, 1001), "21.3 ms late", 1920}, "入点 00:00:04:00"},
        {{FrameRate(24000, 1001), "just over half a frame late", 1900}, "入点 00:00:05:00"},
        {{FrameRate(50, 1), "21.3 ms late: a frame and a bit", 1920}, "入点 00:00:02:21"},
        {{FrameRate(60000, 1001), "21.3 ms late: a frame and a bit", 1920}, "入点 00:00:02:01"},
    };
    for (const auto& c : cases) {
        state = std::make_unique<AppState>(scheduler);
        add({c.source.item()});
        state->setInPoint(c.source.picture(121));
        EXPECT_EQ(state->status(), QString::fromUtf8(c.in) + L(QStringLiteral("（已吸附关键帧）")))
            << c.source.name();
    }
}

// 366 pictures in 10 s whose lengths are 1, 2 or 3 sixtieths of a second,
// probed as 60 fps: Right and Left visit every picture once, each press a new
// one, and each shows a timecode of its own.
TEST_F(PictureLanding, StepsOnAVariableFrameRateVisitEachPictureOnce)
{
    const int pattern[] = {1, 2, 1, 1, 3, 2, 1, 2, 1, 3, 1, 2};
    std::vector<int64_t> ticks{0};
    for (size_t i = 0; ticks.size() < 366; ++i)
        ticks.push_back(ticks.back() + pattern[i % std::size(pattern)] * 1500);
    const double end = static_cast<double>(2 * ticks.back() - ticks[ticks.size() - 2]) / kClock;
    MediaInfo info = makeInfo(end, 60, 1, {0.0});
    info.pictures = PictureTimes::fromTicks(ticks, 1, kClock, FrameRate(60, 1));
    ASSERT_FALSE(info.pictures.isRule());
    add({SourceItem("/clips/phone.mp4", info)});
    const FrameGrid grid = state->currentItem()->frameGrid();

    std::vector<double> visited{state->playhead()};
    for (size_t i = 1; i < ticks.size(); ++i) {
        state->stepFrames(1);
        visited.push_back(state->playhead());
    }
    for (size_t n = 0; n < ticks.size(); ++n) {
        ASSERT_EQ(visited[n], static_cast<double>(ticks[n]) / kClock) << "picture " << n;
        if (n > 0) {
            ASSERT_LT(grid.timecodeFrame(visited[n - 1]), grid.timecodeFrame(visited[n])) << "picture " << n;
        }
    }
    state->stepFrames(1);
    EXPECT_EQ(state->playhead(), end) << "past the last picture, the end";
    for (size_t n = ticks.size(); n-- > 0;) {
        state->stepFrames(-1);
        ASSERT_EQ(state->playhead(), static_cast<double>(ticks[n]) / kClock) << "back to picture " << n;
    }
}

} // namespace
