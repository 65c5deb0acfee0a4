#!/bin/sh
# Whether the window stalls while a tab floods: a folder's shell prints a flood (binary, escape
# sequences, `yes`, wide text) and `ui_stall` asks the running instance every 30 ms for a hand-over,
# timing each answer (the UI thread's latency). Through tmux (`tmux`), the real kestrune under Xvfb
# opens the folder as a tmux tab; without (`plain`), `terminal_view_demo` (the pane, view, emulator
# and pty of a plain-shell tab, answering hand-overs the same way) runs the flood. The tab is the
# active one, or hidden behind another (`background`). See bench/README.md.
#
#   bench/ui_stall.sh [--build DIR] [--seconds N] [--workloads "binary escapes yes wide"]
#                     [--modes "plain tmux"] [--tabs "active background"]
set -eu

BUILD=build-rel
SECONDS_PER_RUN=10
WORKLOADS="binary escapes yes wide"
MODES="plain tmux"
TABS="active background"
while [ $# -gt 0 ]; do
    case "$1" in
        --build) BUILD=$2; shift 2 ;;
        --seconds) SECONDS_PER_RUN=$2; shift 2 ;;
        --workloads) WORKLOADS=$2; shift 2 ;;
        --modes) MODES=$2; shift 2 ;;
        --tabs) TABS=$2; shift 2 ;;
        *) echo "usage: $0 [--build DIR] [--seconds N] [--workloads LIST] [--modes \"plain tmux\"] [--tabs \"active background\"]" >&2; exit 2 ;;
    esac
done
ROOT=$(cd "$(dirname "$0")/.." && pwd)
case "$BUILD" in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
for exe in src/kestrune bench/ui_stall bench/terminal_throughput bench/terminal_view_demo; do
    [ -x "$BUILD/$exe" ] || { echo "missing $BUILD/$exe: build first (bench/README.md)" >&2; exit 1; }
done
missing=""
command -v Xvfb >/dev/null || missing="$missing xvfb"
[ -z "$missing" ] || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null; }

WORK=$(mktemp -d /tmp/kestrune-stall.XXXXXX)
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_CACHE_HOME=$WORK/home/.cache
export SHELL=/bin/sh LANG=C.UTF-8 TERM=xterm-256color
export XDG_RUNTIME_DIR=$WORK/runtime
unset TMUX LC_ALL
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Kestrune" "$XDG_RUNTIME_DIR" "$WORK/data" "$WORK/projects/calme"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[General]\nonboardingDone=true\n' > "$XDG_CONFIG_HOME/Kestrune/Kestrune.conf"
echo 'set -g default-shell /bin/sh' > "$HOME/.tmux.conf"
SOCKET=$XDG_RUNTIME_DIR/kestrune.socket

# The floods, written once. binary: random bytes; escapes: every cell written through cursor moves,
# colour changes and erasures; wide: lines of CJK characters mixed with accented Latin (the
# end-to-end `unicode` workload).
head -c 16000000 /dev/urandom > "$WORK/data/binary"
awk 'BEGIN { srand(7); for (i = 0; i < 200000; i++) {
    printf "\033[%d;%dH\033[38;5;%dm\033[48;5;%dm%c\033[0m\033[K\033[1;%dr\033[%dS\033[r", 1 + int(rand() * 40), 1 + int(rand() * 120),
        int(rand() * 256), int(rand() * 256), 65 + int(rand() * 26), 2 + int(rand() * 38), 1 + int(rand() * 3) } }' > "$WORK/data/escapes"
"$BUILD/bench/terminal_throughput" --write-workloads "$WORK/data" >/dev/null
cp "$WORK/data/unicode.txt" "$WORK/data/wide"
cat > "$WORK/flood.sh" <<EOF
# The flood of the folder's name, again and again until the bench says stop; idle and calme
# print nothing.
w=\$(basename "\$PWD")
touch "$WORK/started-\$w"
case "\$w" in idle|calme) while [ ! -e "$WORK/stop" ]; do sleep 0.2; done; exit 0 ;; esac
while [ ! -e "$WORK/stop" ]; do
    case "\$w" in
        yes) yes | head -c 50000000 ;;
        *) cat "$WORK/data/\$w" ;;
    esac
done
EOF
# Login shells read this: in a tmux tab's pane, the folder's flood takes the shell's place.
cat > "$HOME/.profile" <<EOF
case "\$PWD" in $WORK/projects/*) exec sh "$WORK/flood.sh" ;; esac
EOF

DISPLAY_NUMBER=${KESTRUNE_BENCH_DISPLAY:-88}
Xvfb ":$DISPLAY_NUMBER" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUMBER"
APP_PID=""
cleanup() {
    touch "$WORK/stop"
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    TMUX_TMPDIR=$WORK/tmux tmux kill-server 2>/dev/null || true
    kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM
sleep 1

wait_for_file() { # path timeout-seconds
    i=0
    while [ ! -e "$1" ]; do
        i=$((i + 1)); [ $i -gt $(($2 * 20)) ] && return 1; sleep 0.05
    done
}

echo "machine: $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg); build $BUILD"
for mode in $MODES; do
    for tab in $TABS; do
        for w in idle $WORKLOADS; do
            rm -f "$WORK/stop" "$WORK"/started-*
            export TMUX_TMPDIR=$WORK/tmux
            mkdir -p "$TMUX_TMPDIR" "$WORK/projects/$w"
            if [ "$mode" = plain ]; then
                (cd "$WORK/projects/$w" && exec "$BUILD/bench/terminal_view_demo" --socket "$SOCKET" \
                    $([ "$tab" = background ] && echo --hidden) -- /bin/sh "$WORK/flood.sh") >"$WORK/kestrune.log" 2>&1 &
                APP_PID=$!
            else
                folders="$WORK/projects/$w"
                # Opened after the flood's folder, the quiet tab is the active one.
                [ "$tab" = background ] && folders="$folders $WORK/projects/calme"
                # shellcheck disable=SC2086
                "$BUILD/src/kestrune" $folders >"$WORK/kestrune.log" 2>&1 &
                APP_PID=$!
            fi
            wait_for_file "$SOCKET" 30 || { echo "$mode $tab $w: no instance socket" >&2; kill "$APP_PID"; continue; }
            wait_for_file "$WORK/started-$w" 60 || echo "$mode $tab $w: the tab's shell did not start" >&2
            sleep 1
            t0=$(awk '{ print $14 + $15 }' "/proc/$APP_PID/stat")
            "$BUILD/bench/ui_stall" --socket "$SOCKET" --seconds "$SECONDS_PER_RUN" --label "$mode $tab $w" |
                tr -d '\n'
            t1=$(awk '{ print $14 + $15 }' "/proc/$APP_PID/stat")
            awk -v a="$t0" -v b="$t1" -v s="$SECONDS_PER_RUN" -v hz="$(getconf CLK_TCK)" \
                'BEGIN { printf " kestrune_cpu=%.0f%%\n", 100 * (b - a) / hz / s }'
            touch "$WORK/stop"
            kill "$APP_PID" 2>/dev/null || true
            wait "$APP_PID" 2>/dev/null || true
            APP_PID=""
            tmux kill-server 2>/dev/null || true
            rm -f "$SOCKET"
        done
    done
done
