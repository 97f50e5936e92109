#!/usr/bin/env bash
# velmora-engine loads the engine alone: none of Qt Gui, Qt Widgets, Qt D-Bus,
# libdbus or libmpv is among its shared libraries.
set -uo pipefail
tool=${1:?usage: engine-tool-links.sh VELMORA_ENGINE}
libs=$(ldd "$tool") || { echo "FAIL: ldd $tool"; exit 1; }
found=$(printf '%s\n' "$libs" | grep -E 'libQt6(Gui|Widgets|DBus)|libdbus|libmpv')
if [ -n "$found" ]; then
  echo "FAIL: velmora-engine loads"; printf '%s\n' "$found"; exit 1
fi
echo "velmora-engine loads $(printf '%s\n' "$libs" | wc -l) shared libraries, none of the desktop's"
