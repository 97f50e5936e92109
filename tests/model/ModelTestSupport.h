#pragma once

#include "engine/ExportControl.h"
#include "model/AppState.h"
#include "model/EdgeDragStore.h"
#include "model/ProjectFile.h"
#include "model/PlayheadStore.h"
#include "system/Scheduler.h"

#include <QSignalSpy>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace modeltest {

// Called inside a stand-in trim: holds the export job there until the batch
// is cancelled (at most 20 s, so a broken test cannot hang).
inline void holdUntilExportCancelled()
{
    for (int i = 0; i < 4000 && !ExportControl::shared().isCancelled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

inline MediaInfo makeInfo(double duration, int64_t num = 25, int64_t den = 1, std::vector<double> sync = {0.0},
                          double nominal = 0)
{
    MediaInfo info;
    info.duration = duration;
    info.video.mediaType = "vide";
    info.video.frameRateNum = num;
    info.video.frameRateDen = den;
    info.video.frameRate = nominal > 0 ? nominal : (den > 0 ? double(num) / double(den) : 0);
    info.syncSamples = std::move(sync);
    info.syncCount = static_cast<int64_t>(info.syncSamples.size());
    return info;
}

inline SourceItem makeItem(const QString& name, double duration, int64_t num = 25, int64_t den = 1)
{
    return SourceItem("/clips/" + name, makeInfo(duration, num, den));
}

inline QList<Segment> segments(std::initializer_list<std::pair<double, double>> ranges)
{
    QList<Segment> list;
    for (const auto& [in, out] : ranges)
        list.append(Segment(in, out));
    return list;
}

inline std::vector<std::pair<double, double>> ranges(const QList<Segment>& list)
{
    std::vector<std::pair<double, double>> out;
    for (const Segment& s : list)
        out.emplace_back(s.inPoint, s.outPoint);
    return out;
}

// A fresh model on a manual clock; the process-wide stores start at rest.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlayheadStore::shared().setValue(0);
        EdgeDragStore::shared().end();
        state = std::make_unique<AppState>(scheduler);
    }

    // Lists the items and makes the first one current, as an import would.
    QList<QUuid> add(const QList<SourceItem>& items)
    {
        state->setSources(state->sources() + items);
        QList<QUuid> ids;
        for (const SourceItem& item : items)
            ids.append(item.id());
        if (!state->primaryID() && !ids.isEmpty())
            state->select(ids.first(), false, false, {});
        return ids;
    }

    ManualScheduler scheduler;
    std::unique_ptr<AppState> state;
};

// Sets or unsets one environment variable for the life of a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Runs the event loop until the model has ended `runs` import runs (the
// background stages hop back through it). False on a time-out.
inline bool waitForImports(AppState& state, const std::function<void()>& start, int runs = 1)
{
    QSignalSpy finished(&state, &AppState::importFinished);
    start();
    while (finished.count() < runs) {
        if (!finished.wait(60'000))
            return false;
    }
    return true;
}

// Counts a signal's emissions while alive.
class Counter {
public:
    template <typename Sender, typename Signal>
    Counter(Sender* sender, Signal signal)
    {
        connection_ = QObject::connect(sender, signal, [this](auto&&...) { ++count; });
    }
    ~Counter() { QObject::disconnect(connection_); }
    int count = 0;

private:
    QMetaObject::Connection connection_;
};

// A whole file as bytes; empty when it cannot be read.
inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A project file as written; a file that does not decode fails the test.
inline ProjectFile readProject(const std::filesystem::path& path)
{
    const ProjectFile::Decoded decoded = ProjectFile::decode(readText(path), QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(decoded.file) << path << ": " << decoded.error;
    return decoded.file.value_or(ProjectFile{});
}

} // namespace modeltest
