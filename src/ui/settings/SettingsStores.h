#pragma once

class Loc;
class PrefsStore;
class SettingsNav;
class ThemeStore;

// The stores the settings window reads and writes. The window observes all
// four: a change made anywhere shows in it at once. Tests hand in their own.
struct SettingsStores {
    PrefsStore* prefs;
    Loc* loc;
    ThemeStore* theme;
    SettingsNav* nav;

    // The process's own stores.
    static SettingsStores shared();
};
