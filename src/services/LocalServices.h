#pragma once

#include "services/Services.h"

#include <filesystem>

class FeedbackQueue;

// The variants that need no network.

// Reads "update.json" that something outside the program placed in the data
// folder; nothing in the program writes it.
class LocalUpdateService final : public UpdateService {
public:
    explicit LocalUpdateService(std::optional<std::filesystem::path> file = std::nullopt) : file_(std::move(file)) {}
    const std::optional<std::filesystem::path>& file() const { return file_; }

    // None when there is no file or it cannot be read, or its version is the
    // current one; a file that is not an update record fails with the
    // decoder's own text.
    void checkForUpdate(const QString& currentVersion, Done done) override;

private:
    std::optional<std::filesystem::path> file_;
};

// "Delivers" by putting the message into the feedback queue (the shared one
// unless given), on the next turn of the main loop. Fails only when the
// queue cannot keep it.
class LocalFeedbackService final : public FeedbackService {
public:
    explicit LocalFeedbackService(FeedbackQueue* queue = nullptr) : queue_(queue) {}

    void submit(const FeedbackPayload& payload, Done done) override;

private:
    FeedbackQueue* queue_;
};
