#pragma once

// Raised while the settings window is shown. The application-wide key and
// wheel handling then lets every event through, so that typing and scrolling
// in the settings never edit the project behind it. Main thread only.
namespace ShortcutGate {
inline bool settingsOpen = false;
}
