#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <filesystem>
#include <optional>

// A launch that runs the demo import, a test import or any self-test is a
// development session: its edits, resets and test cuts must never land in
// the user's own project or preferences. Such a session works on a private
// copy of both, taken at start, so that it reads what the user has (the
// restore, the stored theme) and its hooks behave and print as always.
namespace devsession {

// TARNELL_DEMO, TARNELL_IMPORT or TARNELL_SETTRACKS set (the last writes the
// track heights into the preferences), one of the start-up self-tests
// (QUENBY_THEMESET, QUENBY_PREFSTEST, QUENBY_THEMEPRINT) triggered, or, in a
// development run (QUENBY_DEV "1"), any development hook, the test clip
// or the test-view script.
bool isDevelopmentSession(const QProcessEnvironment& environment);

struct Scope {
    // Where the session's project, preferences ("velmora/defaults.json") and
    // feedback queue ("velmora/feedback-queue.json") live.
    std::filesystem::path folder;
    // A fresh folder "velmora-session-XXXXXX" in the temporary folder,
    // locked while the process lives and removed when it ends normally (a
    // later start removes it when the process was killed); otherwise the
    // developer's own TARNELL_HOME, kept.
    bool temporary = false;
};

// Called once, before the preferences or the data folder are first used.
// At every launch it first removes the session folders of killed runs
// (removeStaleSessionFolders on the temporary folder). Nothing more for an
// ordinary launch. For a development session: with
// TARNELL_HOME naming a folder, that folder holds the project (as always)
// and the preferences too; otherwise a fresh private folder holds both and
// becomes the data folder. The scope starts with a copy of the user's
// preferences file when it has none yet, and a fresh folder with a copy of
// the project the user's launch would restore as its autosave file; its
// feedback queue is its own, never the user's. Either way the session never
// changes which project the user's next launch restores. When no private
// folder can be had, `error` says why and the
// session must not start: it would work on the user's files.
struct Isolation {
    std::optional<Scope> scope;
    QString error;
};
Isolation isolate(const QProcessEnvironment& environment);

// Removes the "velmora-session-*" folders in `temporaryFolder` that belong
// to this user and that no running session holds (their run was killed).
// Links, other users' folders and held folders are left alone.
void removeStaleSessionFolders(const std::filesystem::path& temporaryFolder);

} // namespace devsession
