#pragma once

// Preferences over a private user-defaults folder, and a hand-driven clock
// with the main-thread tasks it releases.
#include "system/Clock.h"
#include "system/UserDefaults.h"
#include "store/PrefsStore.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const Prefs& prefs, std::ostream* out)
{
    *out << prefs.encode().value_or("(not encodable)").toStdString();
}

struct DefaultsFolder {
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> standard = std::make_unique<UserDefaults>(QStringLiteral("velmora"), folder.path());
    std::unique_ptr<UserDefaults> legacy = std::make_unique<UserDefaults>(QStringLiteral("tarnell"), folder.path());

    std::unique_ptr<PrefsStore> makeStore(std::optional<QByteArray> prefsOverride = std::nullopt)
    {
        return std::make_unique<PrefsStore>(*standard, *legacy, std::move(prefsOverride));
    }
    // What a fresh reader of the file sees: the record as stored.
    std::optional<Prefs> storedPrefs() const
    {
        const auto bytes = UserDefaults(QStringLiteral("velmora"), folder.path()).data(PrefsStore::key);
        return bytes ? Prefs::decode(*bytes) : std::nullopt;
    }
};

// Tasks queued "on the main thread" run when the test advances the clock past
// their due time, in due order.
class ManualTasks {
public:
    explicit ManualTasks(ManualClock& clock) : clock_(clock) {}

    void runLater(double delaySeconds, std::function<void()> task)
    {
        tasks_.push_back({clock_.now() + delaySeconds, sequence_++, std::move(task)});
    }

    void advance(double seconds)
    {
        const double end = clock_.now() + seconds;
        for (;;) {
            auto next = tasks_.end();
            for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
                if (it->due <= end && (next == tasks_.end() || it->due < next->due
                                       || (it->due == next->due && it->sequence < next->sequence)))
                    next = it;
            }
            if (next == tasks_.end())
                break;
            if (next->due > clock_.now())
                clock_.set(next->due);
            auto task = std::move(next->task);
            tasks_.erase(next);
            task();
        }
        clock_.set(end);
    }

    size_t pending() const { return tasks_.size(); }

private:
    struct Task {
        double due;
        long sequence;
        std::function<void()> task;
    };
    ManualClock& clock_;
    std::vector<Task> tasks_;
    long sequence_ = 0;
};
