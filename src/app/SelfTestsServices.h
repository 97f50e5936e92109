#pragma once

#include "app/SelfTests.h"
#include "services/FeedbackRecords.h"

// The self-tests of the online services: the update installer, the update
// checker and the service hub with its feedback queue. Each prints its
// findings on standard output and ends the application.
namespace selftests {

// QUENBY_DLTEST=<package address>: one verified download of version 0.4.4
// with QUENBY_DLTEST_SHA and QUENBY_DLTEST_SIZE as the expected digest and
// size; "DLTEST ok path=… size=…" (the file is removed after) or
// "DLTEST error=…". Only a development run may hand the installer a
// manifest of its own making.
void installerTest(const Harness& harness);
// QUENBY_UPDATETEST=1: the checker's address, highest seen and running
// version, then a manual check and what it found.
void updateCheckTest(const Harness& harness);
// QUENBY_SERVICETEST=1: the hub's mode, its update service, one feedback
// message and, with the network on, a flush of the queue. Ends 0.3 s after
// its last line.
void serviceTest(const Harness& harness);

// The fixed message the service test submits.
FeedbackPayload serviceTestPayload();

} // namespace selftests
