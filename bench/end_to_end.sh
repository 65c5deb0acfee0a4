#!/bin/sh
# End-to-end throughput and memory of Kestrune against st, xterm and alacritty, under one Xvfb
# server, with 120x40 terminals. See bench/README.md for what each part measures.
#
#   bench/end_to_end.sh [--rounds N] [--parts tmux,plain,memory] [--build DIR] [--before DIR]
#                       [--peers "st xterm alacritty"] [--workloads "ascii sgr seq unicode"]
#
# --before DIR: a build of an earlier Kestrune, measured in the same rounds as "before", through
# tmux and without (its ratios are not part of the last line).
#
# The other terminals are installed here, for the benchmark only (never by scripts/setup).
# Everything runs with a private HOME, XDG_CONFIG_HOME and TMUX_TMPDIR in a temporary folder.
set -eu

ROUNDS=5
PARTS=tmux,plain,memory
BUILD=build-rel
BEFORE=""
PEERS="st xterm alacritty"
WORKLOADS="ascii sgr seq unicode"
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) ROUNDS=$2; shift 2 ;;
        --parts) PARTS=$2; shift 2 ;;
        --build) BUILD=$2; shift 2 ;;
        --before) BEFORE=$(cd "$2" && pwd); shift 2 ;;
        --peers) PEERS=$2; shift 2 ;;
        --workloads) WORKLOADS=$2; shift 2 ;;
        *) echo "usage: $0 [--rounds N] [--parts tmux,plain,memory] [--build DIR] [--before DIR] [--peers LIST] [--workloads LIST]" >&2; exit 2 ;;
    esac
done
ROOT=$(cd "$(dirname "$0")/.." && pwd)
case "$BUILD" in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
for exe in src/kestrune bench/terminal_view_demo bench/terminal_throughput bench/tab_memory; do
    [ -x "$BUILD/$exe" ] || { echo "missing $BUILD/$exe: build in Release first (bench/README.md)" >&2; exit 1; }
done

missing=""
command -v st >/dev/null || missing="$missing stterm"
command -v xterm >/dev/null || missing="$missing xterm"
command -v alacritty >/dev/null || missing="$missing alacritty"
command -v xdotool >/dev/null || missing="$missing xdotool"
command -v Xvfb >/dev/null || missing="$missing xvfb"
if [ -n "$missing" ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
fi

WORK=$(mktemp -d /tmp/kestrune-e2e.XXXXXX)
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_CACHE_HOME=$WORK/home/.cache
export SHELL=/bin/sh LANG=C.UTF-8 TERM=xterm-256color
export XDG_RUNTIME_DIR=$WORK/runtime
unset TMUX LC_ALL
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$WORK/data" "$WORK/results"
chmod 700 "$XDG_RUNTIME_DIR"
# The shell inside every tmux pane is the same plain sh, whoever started the server.
echo 'set -g default-shell /bin/sh' > "$HOME/.tmux.conf"
# Past the first-start dialog, so that a folder given on the command line opens as a tab.
mkdir -p "$XDG_CONFIG_HOME/Kestrune"
printf '[General]\nonboardingDone=true\n' > "$XDG_CONFIG_HOME/Kestrune/Kestrune.conf"
# alacritty's software renderer under Xvfb.
export LIBGL_ALWAYS_SOFTWARE=1

DISPLAY_NUMBER=${KESTRUNE_BENCH_DISPLAY:-87}
Xvfb ":$DISPLAY_NUMBER" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUMBER"
TERM_PID=""
cleanup() {
    [ -n "$TERM_PID" ] && kill "$TERM_PID" 2>/dev/null || true
    for dir in "$WORK"/tmux-*; do
        [ -d "$dir" ] && TMUX_TMPDIR=$dir tmux kill-server 2>/dev/null || true
    done
    kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM
sleep 1

"$BUILD/bench/terminal_throughput" --write-workloads "$WORK/data" >/dev/null

# Times one cat, in the shell inside the terminal: start and end, written when cat is done.
cat > "$WORK/timed.sh" <<'EOF'
s=$(date +%s.%N); cat "$1"; e=$(date +%s.%N)
echo "$s $e" > "$2.part"; mv "$2.part" "$2"
EOF

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

wait_for_file() { # path timeout-seconds
    i=0
    while [ ! -e "$1" ]; do
        i=$((i + 1)); [ $i -gt $(($2 * 20)) ] && return 1; sleep 0.05
    done
}

client_size() { tmux list-clients -F '#{client_width} #{client_height}' 2>/dev/null | head -1; }

client_bytes() { tmux list-clients -F '#{client_written} #{client_discarded}' 2>/dev/null | head -1; }
client_term() { tmux list-clients -F '#{client_termname}' 2>/dev/null | head -1; }
# User and system CPU time of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

wait_for_client() { # timeout-seconds
    i=0
    while [ -z "$(client_size)" ]; do
        i=$((i + 1)); [ $i -gt $(($1 * 10)) ] && return 1; sleep 0.1
    done
}

# Kestrune's window holds a sidebar and a tab strip: resize it until its terminal is 120x40.
fit_kestrune_window() { # pid
    win=$(xdotool search --sync --onlyvisible --pid "$1" 2>/dev/null | head -1)
    for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do
        set -- $(client_size)
        [ "$1" = 120 ] && [ "$2" = 40 ] && return 0
        eval "$(xdotool getwindowgeometry --shell "$win")"
        # 8 and 17 pixels roughly a cell; the loop corrects the rest one step at a time.
        dw=$(( (120 - $1) * 8 )); dh=$(( (40 - $2) * 17 ))
        [ $dw -gt 0 ] && [ $dw -lt 4 ] && dw=4; [ $dw -lt 0 ] && [ $dw -gt -4 ] && dw=-4
        xdotool windowsize "$win" $((WIDTH + dw)) $((HEIGHT + dh))
        sleep 0.6
    done
    return 1
}

start_terminal_with_tmux() { # name
    case "$1" in
        kestrune)
            mkdir -p "$WORK/projects/bench"
            "$BUILD/src/kestrune" "$WORK/projects/bench" >"$WORK/kestrune.log" 2>&1 & ;;
        before)
            mkdir -p "$WORK/projects/bench"
            "$BEFORE/src/kestrune" "$WORK/projects/bench" >"$WORK/kestrune.log" 2>&1 & ;;
        st) st -g 120x40 -e tmux new-session -A -s bench >/dev/null 2>&1 & ;;
        # st with the TERM Kestrune's tabs give tmux, to tell what the TERM changes.
        st_as_xterm) st -g 120x40 -e env TERM=xterm-256color tmux new-session -A -s bench >/dev/null 2>&1 & ;;
        # xterm's own TERM is "xterm" (8 colours): tmux would then turn the 256 colours of sgr into
        # 8 and do less; every terminal here claims 256 colours, as Kestrune's tabs do.
        xterm) xterm -tn xterm-256color -geometry 120x40 -e tmux new-session -A -s bench >/dev/null 2>&1 & ;;
        alacritty)
            alacritty -o window.dimensions.columns=120 -o window.dimensions.lines=40 \
                -e tmux new-session -A -s bench >/dev/null 2>&1 & ;;
    esac
    TERM_PID=$!
}

stop_terminal() {
    kill "$TERM_PID" 2>/dev/null || true
    wait "$TERM_PID" 2>/dev/null || true
    TERM_PID=""
}

# One round through tmux: the terminal starts, attaches, and each workload is cat'ed in turn.
run_tmux_round() { # name round
    export TMUX_TMPDIR="$WORK/tmux-$1-$2"
    mkdir -p "$TMUX_TMPDIR"
    start_terminal_with_tmux "$1"
    if ! wait_for_client 60; then
        echo "$1: no tmux client attached" >&2; stop_terminal; return 1
    fi
    case "$1" in kestrune|before) fit_kestrune_window "$TERM_PID" || echo "$1: terminal is $(client_size), not 120 40" >&2 ;; esac
    size=$(client_size)
    session=$(tmux list-sessions -F '#{session_name}' | head -1)
    sleep 1
    server=$(tmux display -p '#{pid}')
    for w in $WORKLOADS; do
        out=$WORK/results/tmux-$1-$w-$2
        set -- "$1" "$2" $(client_bytes) $(cpu_ticks "$TERM_PID") $(cpu_ticks "$server")
        tmux send-keys -t "=$session:" "clear; sh $WORK/timed.sh $WORK/data/$w.txt $out" Enter
        wait_for_file "$out" 300 || { echo "$1 $w: timed out" >&2; continue; }
        read -r s e < "$out"
        # What tmux wrote to the client and discarded (client behind), in MB, and the CPU seconds
        # the terminal and the tmux server spent, from the cat's start to its end.
        set -- "$@" $(client_bytes) $(cpu_ticks "$TERM_PID") $(cpu_ticks "$server")
        costs=$(awk -v a="$3" -v b="$4" -v c="$5" -v d="$6" -v A="$7" -v B="$8" -v C="$9" -v D="${10}" -v hz="$(getconf CLK_TCK)" \
            'BEGIN { printf "%.1f %.1f %.2f %.2f", (A - a) / 1e6, (B - b) / 1e6, (C - c) / hz, (D - d) / hz }')
        echo "tmux $1 $w $2 $(elapsed "$s" "$e") $size $costs $(client_term)" | tee -a "$WORK/results/all"
        set -- "$1" "$2"
        sleep 0.5
    done
    stop_terminal
    tmux kill-server 2>/dev/null || true
}

# One cat straight into a fresh terminal, no tmux: the cat's own time and the time from launching
# the terminal to its exit.
run_plain() { # name workload round
    out=$WORK/results/plain-$1-$2-$3
    cmd="sh $WORK/timed.sh $WORK/data/$2.txt $out"
    t0=$(now)
    case "$1" in
        kestrune) "$BUILD/bench/terminal_view_demo" -- /bin/sh -c "$cmd" >/dev/null 2>&1 & ;;
        before) "$BEFORE/bench/terminal_view_demo" -- /bin/sh -c "$cmd" >/dev/null 2>&1 & ;;
        st) st -g 120x40 -e /bin/sh -c "$cmd" >/dev/null 2>&1 & ;;
        alacritty)
            alacritty -o window.dimensions.columns=120 -o window.dimensions.lines=40 \
                -e /bin/sh -c "$cmd" >/dev/null 2>&1 & ;;
    esac
    TERM_PID=$!
    wait "$TERM_PID" || true
    TERM_PID=""
    t1=$(now)
    [ -e "$out" ] || { echo "$1 $2: no result" >&2; return 0; }
    read -r s e < "$out"
    echo "plain $1 $2 $3 $(elapsed "$s" "$e") $(elapsed "$t0" "$t1")" | tee -a "$WORK/results/all"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

summarise() { # kind names... ; prints medians and Kestrune's ratios to each other terminal
    kind=$1; shift
    printf '\n%s: median seconds over %s rounds (cat start to end)\n' "$kind" "$ROUNDS"
    printf '%-9s' workload; for t in "$@"; do printf ' %10s' "$t"; done
    for t in "$@"; do [ "$t" = kestrune ] || printf ' %12s' "K/$t"; done; printf '\n'
    for w in $WORKLOADS; do
        printf '%-9s' "$w"
        for t in "$@"; do
            eval "m_$t=$(awk -v k="$kind" -v t="$t" -v w="$w" '$1 == k && $2 == t && $3 == w { print $5 }' "$WORK/results/all" | median)"
            eval "printf ' %10s' \"\$m_$t\""
        done
        for t in "$@"; do
            [ "$t" = kestrune ] && continue
            eval "awk -v a=\"\$m_kestrune\" -v b=\"\$m_$t\" 'BEGIN { if (b > 0) printf \" %11.2fx\", a / b; else printf \" %12s\", \"-\" }'"
        done
        printf '\n'
    done
    if [ "$kind" = plain ]; then
        printf 'with start-up (launch to exit), medians:\n'
        for w in $WORKLOADS; do
            printf '%-9s' "$w"
            for t in "$@"; do
                printf ' %10s' "$(awk -v t="$t" -v w="$w" '$1 == "plain" && $2 == t && $3 == w { print $6 }' "$WORK/results/all" | median)"
            done
            printf '\n'
        done
    fi
}

summarise_tmux_costs() { # names...
    printf '\nthrough tmux, medians per cat: MB tmux wrote to the client / MB it discarded (client behind) /\n'
    printf 'CPU seconds of the terminal / of the tmux server; the TERM tmux saw\n'
    for w in $WORKLOADS; do
        printf '%-9s' "$w"
        for t in "$@"; do
            printf ' %s' "$t"
            for f in 8 9 10 11; do
                printf '%s%s' "$([ $f = 8 ] && echo ' ' || echo /)" \
                    "$(awk -v t="$t" -v w="$w" -v f=$f '$1 == "tmux" && $2 == t && $3 == w { print $f }' "$WORK/results/all" | median)"
            done
            printf ' (%s)' "$(awk -v t="$t" -v w="$w" '$1 == "tmux" && $2 == t && $3 == w { print $12 }' "$WORK/results/all" | head -1)"
        done
        printf '\n'
    done
}

# Kestrune's median over the fastest of the given others, on the worst workload.
worst_ratio() { # kind others...
    kind=$1; shift
    for w in $WORKLOADS; do
        k=$(awk -v k="$kind" -v w="$w" '$1 == k && $2 == "kestrune" && $3 == w { print $5 }' "$WORK/results/all" | median)
        best=""
        for t in "$@"; do
            m=$(awk -v k="$kind" -v t="$t" -v w="$w" '$1 == k && $2 == t && $3 == w { print $5 }' "$WORK/results/all" | median)
            [ "$m" = - ] && continue
            best=$(awk -v a="$best" -v b="$m" 'BEGIN { print (a == "" || b < a) ? b : a }')
        done
        [ "$k" = - ] || [ -z "$best" ] && continue
        awk -v a="$k" -v b="$best" -v w="$w" 'BEGIN { printf "%.2f %s\n", a / b, w }'
    done | sort -g | tail -1 | awk '{ print $1 } END { if (NR == 0) print "-" }'
}

# Kestrune's own CPU seconds per cat through tmux (median) over st's, on its worst workload, with
# that workload's name: what Kestrune spends on the same stream, whatever tmux's pace.
worst_cpu_ratio() {
    for w in $WORKLOADS; do
        k=$(awk -v w="$w" '$1 == "tmux" && $2 == "kestrune" && $3 == w { print $10 }' "$WORK/results/all" | median)
        s=$(awk -v w="$w" '$1 == "tmux" && $2 == "st" && $3 == w { print $10 }' "$WORK/results/all" | median)
        [ "$k" = - ] || [ "$s" = - ] && continue
        # A tick is 10 ms: a median of 0 ticks counts as half a tick.
        awk -v a="$k" -v b="$s" -v w="$w" 'BEGIN { if (b <= 0) b = 0.005; printf "%.2f %s\n", a / b, w }'
    done | sort -g | tail -1 | awk '{ print $1, $2 } END { if (NR == 0) print "- -" }'
}

rss_mb() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

echo "machine: $(nproc) CPUs, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "workloads: $(for w in $WORKLOADS; do printf '%s %s bytes; ' "$w" "$(stat -c %s "$WORK/data/$w.txt")"; done)"

case ",$PARTS," in *,tmux,*)
    # Rounds interleave the terminals, so each ratio compares runs made under the same load.
    for r in $(seq 1 "$ROUNDS"); do
        # Each round starts with the next terminal and every other round runs backwards, so that
        # load rising or falling over a run does not always favour the same one.
        order=$(echo kestrune ${BEFORE:+before} $PEERS | awk -v r="$r" '{
            for (i = 0; i < NF; i++) { k = (r % 2) ? i : -i; printf "%s ", $(((r - 1 + k) % NF + NF) % NF + 1) } }')
        for t in $order; do run_tmux_round "$t" "$r" || true; done
    done
    summarise tmux kestrune ${BEFORE:+before} $PEERS
    summarise_tmux_costs kestrune ${BEFORE:+before} $PEERS ;;
esac

case ",$PARTS," in *,plain,*)
    for r in $(seq 1 "$ROUNDS"); do
        for w in $WORKLOADS; do
            # shellcheck disable=SC2086
            for t in kestrune ${BEFORE:+before} st alacritty; do run_plain "$t" "$w" "$r"; done
        done
    done
    # shellcheck disable=SC2086
    summarise plain kestrune ${BEFORE:+before} st alacritty ;;
esac

case ",$PARTS," in *,memory,*)
    printf '\nmemory of the kestrune process (VmRSS), tmux tabs:\n'
    export TMUX_TMPDIR="$WORK/tmux-memory"
    mkdir -p "$TMUX_TMPDIR"
    for n in 0 1 8; do
        folders=""
        for i in $(seq 1 "$n"); do mkdir -p "$WORK/projects/p$i"; folders="$folders $WORK/projects/p$i"; done
        # shellcheck disable=SC2086
        "$BUILD/src/kestrune" $folders >"$WORK/kestrune.log" 2>&1 &
        TERM_PID=$!
        [ "$n" -gt 0 ] && wait_for_client 60
        sleep 5
        echo "kestrune with $n tabs: $(rss_mb "$TERM_PID") MB, $(tmux list-clients 2>/dev/null | wc -l) attached tmux clients"
        stop_terminal
        tmux kill-server 2>/dev/null || true
    done
    # Full scroll-backs: 12000 lines of 120 ASCII characters, and of 60 CJK wide characters.
    awk 'BEGIN { for (i = 0; i < 12000; i++) { s = ""; for (k = 0; k < 120; k++) s = s sprintf("%c", 97 + (k + i) % 26); print s } }' > "$WORK/data/full-ascii.txt"
    awk 'BEGIN { for (i = 0; i < 12000; i++) { s = ""; for (k = 0; k < 60; k++) s = s (((k + i) % 2) ? "日" : "中"); print s } }' > "$WORK/data/full-cjk.txt"
    for kind in ascii cjk; do
        printf '\n8 tabs, scroll-back filled with %s, three rounds of 12000 lines:\n' "$kind"
        "$BUILD/bench/tab_memory" --tabs 8 --file "$WORK/data/full-$kind.txt" --rounds 3
        printf '1 tab, same:\n'
        "$BUILD/bench/tab_memory" --tabs 1 --file "$WORK/data/full-$kind.txt" --rounds 2
    done ;;
esac

# The figure to watch, last: Kestrune's worst workload against the fastest peer through tmux,
# and against alacritty and st without tmux.
through=-; plain_alacritty=-; plain_st=-
case ",$PARTS," in *,tmux,*) through=$(worst_ratio tmux $PEERS) ;; esac
case ",$PARTS," in *,plain,*) plain_alacritty=$(worst_ratio plain alacritty); plain_st=$(worst_ratio plain st) ;; esac
printf '\nworst ratio: through tmux %s to the fastest peer; without tmux %s to alacritty, %s to st\n' \
    "$through" "$plain_alacritty" "$plain_st"
case ",$PARTS," in *,tmux,*)
    case " $PEERS " in *" st "*)
        set -- $(worst_cpu_ratio)
        printf 'terminal cpu through tmux: at worst %s of st'"'"'s (%s)\n' "$1" "$2" ;;
    esac ;;
esac
