#!/usr/bin/env bash
# The install step puts the program, its desktop entry and its icon under the
# prefix it is given, with the entry pointing at the installed program.
set -euo pipefail
build=${1:?build dir}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/velmora.desktop"
test -x "$prefix/bin/velmora"
test -s "$prefix/share/icons/hicolor/scalable/apps/velmora.svg"
grep -qx "Exec=\"$prefix/bin/velmora\"" "$entry"
grep -qx "Icon=velmora" "$entry"
grep -qx "Type=Application" "$entry"
echo ok
