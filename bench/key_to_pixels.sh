#!/bin/sh
# Key-to-pixels latency of Kestrune against xterm, with and without tmux, under one Xvfb server:
# XTest presses a letter, XDamage reports the echo's pixels (bench/key_to_pixels/key_to_pixels.c).
#
#   bench/key_to_pixels.sh [--rounds N] [--keys N] [--build DIR] [--before DEMO]
#
# --before adds the cases `before` and `before+tmux`: another build of terminal_view_demo (a copy
# kept from before a change), measured in the same rounds as the current one.
#
# Installs, for this benchmark only (never by scripts/setup), the X test and damage headers and
# xterm when they are missing, and compiles the probe into DIR/bench/key_to_pixels.
set -eu

ROUNDS=3
KEYS=200
BUILD=build-rel
BEFORE=""
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) ROUNDS=$2; shift 2 ;;
        --keys) KEYS=$2; shift 2 ;;
        --build) BUILD=$2; shift 2 ;;
        --before) BEFORE=$2; shift 2 ;;
        *) echo "usage: $0 [--rounds N] [--keys N] [--build DIR] [--before DEMO]" >&2; exit 2 ;;
    esac
done
ROOT=$(cd "$(dirname "$0")/.." && pwd)
case "$BUILD" in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
for exe in bench/terminal_view_demo src/kestrune; do
    [ -x "$BUILD/$exe" ] || { echo "missing $BUILD/$exe: build in Release first (bench/README.md)" >&2; exit 1; }
done

missing=""
[ -e /usr/include/X11/extensions/XTest.h ] || missing="$missing libxtst-dev"
[ -e /usr/include/X11/extensions/Xdamage.h ] || missing="$missing libxdamage-dev"
command -v xterm >/dev/null || missing="$missing xterm"
command -v Xvfb >/dev/null || missing="$missing xvfb"
command -v cc >/dev/null || missing="$missing gcc"
if [ -n "$missing" ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
fi
PROBE=$BUILD/bench/key_to_pixels
cc -O2 -o "$PROBE" "$ROOT/bench/key_to_pixels/key_to_pixels.c" -lXdamage -lXtst -lX11

WORK=$(mktemp -d /tmp/kestrune-keys.XXXXXX)
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_CACHE_HOME=$WORK/home/.cache
export SHELL=/bin/sh LANG=C.UTF-8 TERM=xterm-256color XDG_RUNTIME_DIR=$WORK/runtime
unset TMUX LC_ALL
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
echo 'set -g default-shell /bin/sh' > "$HOME/.tmux.conf"
# Past the first-start dialog, so that a folder on the command line opens as a tab.
mkdir -p "$XDG_CONFIG_HOME/Kestrune" "$WORK/projects/keys"
printf '[General]\nonboardingDone=true\n' > "$XDG_CONFIG_HOME/Kestrune/Kestrune.conf"

DISPLAY_NUMBER=${KESTRUNE_BENCH_DISPLAY:-88}
Xvfb ":$DISPLAY_NUMBER" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUMBER"
cleanup() {
    for dir in "$WORK"/tmux-*; do
        [ -d "$dir" ] && TMUX_TMPDIR=$dir tmux kill-server 2>/dev/null || true
    done
    kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM
sleep 1

# Each case types into `cat` (the pty echoes the letter), straight or inside tmux, in xterm and in
# Kestrune's terminal pane (`terminal_view_demo`: the pane, view and emulator of a tab); `app+tmux`
# types into the shell of a folder's tab in the whole application (the real `kestrune`, its tmux
# session running /bin/sh, which leaves the echo to the pty as cat does).
run_case() { # name round
    export TMUX_TMPDIR="$WORK/tmux-$1-$2"
    mkdir -p "$TMUX_TMPDIR"
    case "$1" in
        xterm) set -- "$1" "$2" xterm -geometry 120x40 -e cat ;;
        xterm+tmux) set -- "$1" "$2" xterm -geometry 120x40 -e tmux new-session cat ;;
        view) set -- "$1" "$2" "$BUILD/bench/terminal_view_demo" -- cat ;;
        view+tmux) set -- "$1" "$2" "$BUILD/bench/terminal_view_demo" -- tmux new-session cat ;;
        app+tmux) set -- "$1" "$2" "$BUILD/src/kestrune" "$WORK/projects/keys" ;;
        before) set -- "$1" "$2" "$BEFORE" -- cat ;;
        before+tmux) set -- "$1" "$2" "$BEFORE" -- tmux new-session cat ;;
    esac
    name=$1 round=$2
    shift 2
    "$PROBE" --keys "$KEYS" --label "$name" -- "$@" 2>&1 | sed "s/^/round $round /" | tee -a "$WORK/all" || true
    tmux kill-server 2>/dev/null || true
}

CASES="xterm view xterm+tmux view+tmux app+tmux"
if [ -n "$BEFORE" ]; then
    [ -x "$BEFORE" ] || { echo "missing $BEFORE" >&2; exit 1; }
    CASES="xterm view before xterm+tmux view+tmux before+tmux app+tmux"
fi
echo "machine: $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
for r in $(seq 1 "$ROUNDS"); do
    for c in $CASES; do run_case "$c" "$r"; done
done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '\nmedians over %s rounds of %s keys (ms):\n%-12s %8s %8s\n' "$ROUNDS" "$KEYS" case median p95
for c in $CASES; do
    m=$(awk -v c="$c" '$3 == c { print $7 }' "$WORK/all" | median)
    p=$(awk -v c="$c" '$3 == c { print $10 }' "$WORK/all" | median)
    printf '%-12s %8s %8s\n' "$c" "$m" "$p"
done
