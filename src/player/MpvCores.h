#pragma once

#include <QString>

struct mpv_handle;
struct mpv_render_context;

// The mpv cores of the players: an initialised mpv instance with its
// software render context. Making one (threads, options, renderer) and
// tearing one down (waiting for its threads) are slow enough to be seen at a
// clip switch, so neither happens on the main thread when it can be helped:
// a spare core is made ahead on a worker thread, and a released core is torn
// down there.
struct MpvCore {
    mpv_handle* handle = nullptr;
    mpv_render_context* render = nullptr;
    // Why no core could be made (handle or render missing).
    QString error;
};

namespace mpvcores {

// A ready core with our options (mpv's audio output as given, empty: its
// default): the spare when one waits for this output, else a new one made
// here. The caller sets its callbacks and owns it until retire().
MpvCore take(const QString& audioOutput);
// Makes a spare core for the next take() in the background.
void prepareSpare(const QString& audioOutput);
// Frees the render context and destroys the core in the background. Its
// callbacks must be cleared first.
void retire(MpvCore core);
// Cores made and not yet destroyed: the players' own, the spare, and those
// retired but not yet torn down.
int liveCount();

} // namespace mpvcores
