#include "model/AppState.h"

// The project file commands fill these in. Until they exist nothing is
// written, which is also what an empty list asks for.
void AppState::autosave() {}

void AppState::scheduleAutosave()
{
    autosaveWork.schedule(this, [this] { autosave(); });
}
