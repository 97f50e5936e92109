#include "app/SelfTests.h"

// Placeholders until the tests are written; each does nothing.
namespace selftests {

void undoRedoTest(const Harness&) {}
void splitTest(const Harness&) {}
void undoTest(const Harness&) {}
void dumpSources(const Harness&) {}
void removalTest(const Harness&) {}
void fakeRecents(const Harness&) {}
void fakeRecent(const Harness&) {}
void cancelTest(const Harness&) {}
void autoExport(const Harness&) {}
void exportAllTest(const Harness&) {}
void splitExportTest(const Harness&) {}

} // namespace selftests
