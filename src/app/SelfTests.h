#pragma once

#include "model/ModelRecords.h"

#include <QList>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <cstdint>
#include <functional>

class AppState;
class QObject;
class Scheduler;

// The scripted editing, project and export tests that the development hooks
// start. Each is called once on the main thread, a fixed time after the
// bootstrap; it drives the one model as a user would, prints what it finds
// and, for most, ends the application the ordinary way, so that the
// quit-time autosave runs as after any other session.
namespace selftests {

// What a test needs of its surroundings. The application fills it from the
// delegate; unit tests fill it by hand with a manual scheduler and line
// collectors.
struct Harness {
    // The one model, or null once it is gone: a first step then does nothing.
    std::function<AppState*()> model;
    // Later steps are scheduled here with `context` as their context.
    Scheduler* scheduler = nullptr;
    QPointer<QObject> context;
    // One whole line (without its line feed) to standard output or error.
    std::function<void(const QString&)> out;
    std::function<void(const QString&)> err;
    // Asks the application to quit the ordinary way.
    std::function<void()> terminate;
    // The process environment as read when the hooks were dispatched.
    QProcessEnvironment environment;
};

// Editing and project tests.
void undoRedoTest(const Harness& harness);   // TARNELL_UNDO2
void splitOnly(const Harness& harness);      // TARNELL_SPLITONLY
void splitTest(const Harness& harness);      // TARNELL_SPLITTEST
void undoTest(const Harness& harness);       // TARNELL_UNDOTEST
void dumpSources(const Harness& harness);    // TARNELL_DUMP
void removalTest(const Harness& harness);    // TARNELL_REMOVETEST
void fakeRecents(const Harness& harness);    // TARNELL_FAKE_RECENTS: twenty samples
void fakeRecent(const Harness& harness);     // TARNELL_FAKERECENT: sixteen samples

// Export tests.
void cancelTest(const Harness& harness);     // TARNELL_CANCELTEST
void autoExport(const Harness& harness);     // TARNELL_AUTOEXPORT
void exportAllTest(const Harness& harness);  // TARNELL_EXPORTALL
void splitExportTest(const Harness& harness); // TARNELL_NKTEST

// Timeline input tests (synchronous, on off-screen input views).
void pickTest(const Harness& harness);       // QUENBY_PICKTEST
void snapTest(const Harness& harness);       // QUENBY_SNAPTEST

// ---- Pieces the tests share, open to unit tests ----

// The folder the cancel test inspects. Its counts describe whatever lies
// there; the test never creates or deletes anything in it.
inline constexpr char kCancelFolder[] = "/tmp/exp_cancel";
// The cancel test inspecting another folder.
void cancelTestIn(const Harness& harness, const QString& folder);

// The entries of one folder (no descent), and those of them that are empty
// or whose size cannot be read. Neither the folder nor an entry is followed
// when it is a symbolic link: a linked folder counts as unreadable (0, 0),
// a link inside counts with its own size.
struct FolderCount {
    int64_t files = 0;
    int64_t zero = 0;
    bool operator==(const FolderCount&) const = default;
};
FolderCount countFolder(const QString& folder);

// A segment list as the tests print it: "[in-out]" with this many decimals,
// joined with one blank.
QString segmentList(const QList<Segment>& segments, int decimals);

} // namespace selftests
