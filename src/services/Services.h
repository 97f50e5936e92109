#pragma once

#include "services/FeedbackRecords.h"
#include "services/ServiceError.h"
#include "services/UpdateInfo.h"

#include <functional>
#include <optional>

// The two online services. Each call answers once, later, on the main
// thread; a service keeps no state between calls.

class UpdateService {
public:
    struct Reply {
        std::optional<UpdateInfo> info; // none: the served version is the current one, or nothing to read
        std::optional<ServiceFailure> failure;
    };
    using Done = std::function<void(Reply)>;

    virtual ~UpdateService() = default;
    virtual void checkForUpdate(const QString& currentVersion, Done done) = 0;
};

class FeedbackService {
public:
    // Nothing on delivery, else why it failed.
    using Done = std::function<void(std::optional<ServiceFailure>)>;

    virtual ~FeedbackService() = default;
    virtual void submit(const FeedbackPayload& payload, Done done) = 0;
};
