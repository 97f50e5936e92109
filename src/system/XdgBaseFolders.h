#pragma once

#include <QString>

// The per-user base folders of the XDG Base Directory rules, as every part of
// the program reads them. The rules take $XDG_DATA_HOME and $XDG_CONFIG_HOME
// only when they hold an absolute path: a relative value is invalid and is
// ignored like an empty one, so a launch from another working folder finds the
// same settings, project and running instance.
namespace xdgbase {

// $XDG_DATA_HOME, else ~/.local/share.
QString dataHome();
// $XDG_CONFIG_HOME, else ~/.config.
QString configHome();

// Removes those two variables from the environment of this process when
// they hold a value the rules ignore, so that the toolkit's own lookups (the
// user folders it reads from the configuration folder) and the programs this
// one starts ignore it too. First thing in main(), before any other thread.
void dropIgnoredValues();

} // namespace xdgbase
