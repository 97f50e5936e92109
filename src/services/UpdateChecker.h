#pragma once

#include <QObject>

// The one update checker of the process. Fetching and verifying the signed
// version manifest arrive with the online services; until then the launch
// check finds nothing due and returns at once.
class UpdateChecker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    static UpdateChecker& shared();

    // Starts the automatic check in the background when one is due; never
    // blocks the caller.
    void checkIfDue();
};
