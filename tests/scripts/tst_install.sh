#!/usr/bin/env bash
# `cmake --install` puts the program, its .desktop file and its icon where the desktop's launcher
# finds them, under one name, and the installed program runs.
#   tst_install.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: tst_install.sh BUILD_DIR}
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tst_install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
desktop=$prefix/share/applications/kestrune.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/kestrune.svg
[ -x "$prefix/bin/kestrune" ] || fail "no bin/kestrune"
[ -f "$desktop" ] || fail "no share/applications/kestrune.desktop"
[ -f "$icon" ] || fail "no scalable icon"
grep -q '<svg' "$icon" || fail "the icon is no SVG"
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Type)" = Application ] || fail "Type is not Application"
[ "$(entry Icon)" = kestrune ] || fail "Icon= does not name the installed icon"
case $(entry Exec) in "kestrune "*) ;; *) fail "Exec= does not start the installed program" ;; esac
[ "$(entry Name)" = Kestrune ] || fail "Name is not Kestrune"
version=$("$prefix/bin/kestrune" --version) || fail "the installed program does not run"
case $version in "Kestrune "[0-9]*.[0-9]*.[0-9]*) ;; *) fail "unexpected version line: $version" ;; esac
echo "PASS: installed as kestrune, $version"
