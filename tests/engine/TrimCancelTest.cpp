// Cancelling a running batch of trims through the shared export registry.
#include "engine/ExportControl.h"
#include "engine/MovieWriter.h"
#include "engine/TarnellError.h"
#include "engine/Trimmer.h"
#include "support/Fixtures.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Outcome {
    std::optional<TarnellError::Kind> error; // absent when the trim succeeded
    Clock::time_point finished;
};

Outcome runTrim(const std::string& source, const fs::path& destination, double start, double end)
{
    Outcome outcome;
    try {
        Trimmer::trim(source, destination, start, end);
    } catch (const TarnellError& error) {
        outcome.error = error.kind();
    }
    outcome.finished = Clock::now();
    return outcome;
}

// The clip is two hours of tiny frames: a whole-file trim takes about a
// second, so all four are still copying when the batch is cancelled.
TEST(TrimCancel, ParallelTrimsStopPromptlyAndLeaveNothing)
{
    const std::string source = testsupport::fixture("long.mp4");
    const fs::path folder = testsupport::freshFolder("cancel");
    ExportControl::shared().begin();
    // Through the packet copy, which reads every sample: our own movie
    // writer walks this index and moves its few bytes before the cancel comes.
    setMovieWriterEnabled(false);
    struct Restore {
        ~Restore() { setMovieWriterEnabled(true); }
    } restore;

    std::vector<Outcome> outcomes(4);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        workers.emplace_back([&, i] {
            outcomes[i] = runTrim(source, folder / ("part" + std::to_string(i) + ".mp4"), 0, 8000);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Clock::time_point cancelledAt = Clock::now();
    ExportControl::shared().cancel();
    for (std::thread& worker : workers)
        worker.join();

    for (const Outcome& outcome : outcomes) {
        ASSERT_TRUE(outcome.error.has_value()) << "a trim finished before the cancel";
        EXPECT_EQ(*outcome.error, TarnellError::Kind::cancelled);
        EXPECT_LT(outcome.finished - cancelledAt, std::chrono::milliseconds(500));
    }
    EXPECT_TRUE(fs::is_empty(folder)) << "an output or temporary file remains";

    // Still cancelled: a new trim is refused at registration, before writing.
    const Clock::time_point lateStart = Clock::now();
    const Outcome late = runTrim(testsupport::fixture("h264_aac.mp4"), folder / "late.mp4", 0, 1);
    EXPECT_EQ(late.error, TarnellError::Kind::cancelled);
    EXPECT_LT(late.finished - lateStart, std::chrono::milliseconds(500));
    EXPECT_TRUE(fs::is_empty(folder));

    // The next batch runs.
    ExportControl::shared().begin();
    const Outcome next = runTrim(testsupport::fixture("h264_aac.mp4"), folder / "next.mp4", 0, 1);
    EXPECT_FALSE(next.error.has_value());
    EXPECT_TRUE(fs::exists(folder / "next.mp4"));
}

} // namespace
