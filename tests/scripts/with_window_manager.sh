#!/usr/bin/env bash
# Runs a command on the current X server (DISPLAY) under a window manager (openbox), as on a
# desktop: windows are decorated, activated, maximised and made full screen by it. The window
# manager is started first and waited for; it ends with the command.
#   with_window_manager.sh COMMAND [ARG...]
set -euo pipefail
[ -n "${DISPLAY:-}" ] || { echo "with_window_manager: no DISPLAY" >&2; exit 2; }
command -v openbox >/dev/null || { echo "with_window_manager: openbox is missing (scripts/setup installs it)" >&2; exit 2; }
home=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-wm.XXXXXX")
openbox --sm-disable >"$home/openbox.log" 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true; wait $wm 2>/dev/null || true; rm -rf "$home"' EXIT
# The window manager is there once it has claimed the screen (EWMH's supporting window).
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 $wm 2>/dev/null || { cat "$home/openbox.log" >&2; exit 2; }
  sleep 0.05
done
status=0
"$@" || status=$?
exit "$status"
