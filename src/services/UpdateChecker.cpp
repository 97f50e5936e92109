#include "services/UpdateChecker.h"

UpdateChecker& UpdateChecker::shared()
{
    static UpdateChecker* checker = new UpdateChecker; // lives for the process
    return *checker;
}

void UpdateChecker::checkIfDue()
{
    // Nothing is fetched until the manifest check exists.
}
