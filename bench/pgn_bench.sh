#!/bin/sh
# PGN reading speed: "PGNscan" over a game collection and over the same file ten
# times over, in plies read per second, beside Debian's pgn-extract (which also
# replays and checks every move) on the same files.
#
#   bench/pgn_bench.sh [PGN-FILE]      (default: tests/data/wcc_first40.pgn)
#
# The default is the 40-game copy kept in the tree (tests/data/SOURCES.md): read
# once it takes about as long as the engine's start-up varies, so the figures
# that count come from the file ten times over; give a larger collection for
# steadier ones. Needs a build (make build); installs
# pgn-extract with apt-get when it is missing.
#
# The engine runs twice per file: with its default hash tables, which every game's
# set-up clears, and with the smallest tables, so the reading itself shows.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
pgn=${1:-$here/tests/data/wcc_first40.pgn}
dral=$here/build/dral
kedb=$here/build/kedb.kpk

[ -f "$pgn" ] || { echo "no PGN file: $pgn" >&2; exit 1; }
[ -x "$dral" ] && [ -f "$kedb" ] || { echo "build first: make build" >&2; exit 1; }

extract=$(command -v pgn-extract || true)
[ -n "$extract" ] || [ ! -x /usr/games/pgn-extract ] || extract=/usr/games/pgn-extract
if [ -z "$extract" ]; then
    echo "installing pgn-extract ..."
    apt-get install -y pgn-extract >/dev/null
    extract=$(command -v pgn-extract || echo /usr/games/pgn-extract)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$kedb" "$work/"
cp "$pgn" "$work/one.pgn"
for i in 1 2 3 4 5 6 7 8 9 10; do cat "$pgn"; done >"$work/ten.pgn"

now() { date +%s.%N; }

# Seconds of the command line given: the best of three runs (the machine is shared).
seconds() {
    best=
    for run in 1 2 3; do
        t0=$(now)
        "$@"
        t1=$(now)
        t=$(echo "$t1 - $t0" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    echo "$best"
}

dral_run() { (cd "$work" && printf '%s\nquit\n' "$1" | "$dral" >"$work/out.txt" 2>&1); }

report() {
    # name plies seconds
    awk -v n="$1" -v p="$2" -v s="$3" 'BEGIN { printf "%-34s %9d plies %8.3f s %10.0f plies/s\n", n, p, s, p / s }'
}

for f in one ten; do
    file=$work/$f.pgn
    games=$(grep -c '^\[Event ' "$file" || true)

    t=$(seconds "$extract" -s -o /dev/null "$file" 2>/dev/null)
    # The plies as the engine counts them: one protocol line per move read.
    rm -f "$work/dral.ini"
    dral_run "PGNscan $f.pgn"
    grep -q "TOTAL GAMES READ: $games" "$work/out.txt" || { echo "PGNscan failed on $f.pgn" >&2; tail -3 "$work/out.txt" >&2; exit 1; }
    plies=$(grep -c '^MOVE NO#' "$work/error.log")
    echo "== $(basename "$pgn") x $([ $f = one ] && echo 1 || echo 10): $games games, $plies plies"
    report "pgn-extract -s" "$plies" "$t"
    ext=$t

    for tables in default small; do
        if [ $tables = small ]; then
            printf '[Hash]\nSize=16384\n[PawnHash]\nSize=16384\n' >"$work/dral.ini"
        else
            rm -f "$work/dral.ini"
        fi
        # Start-up and "quit" alone, taken off the scan's time.
        start=$(seconds dral_run "")
        total=$(seconds dral_run "PGNscan $f.pgn")
        scan=$(echo "$total - $start" | bc -l)
        # A file read faster than the start-up times vary gives no figure.
        if [ "$(echo "$scan < 0.01" | bc -l)" = 1 ]; then
            printf '%-34s %9d plies   under 0.01 s beyond start-up: too short to time\n' "dral PGNscan ($tables tables)" "$plies"
            continue
        fi
        report "dral PGNscan ($tables tables)" "$plies" "$scan"
        awk -v e="$ext" -v s="$scan" 'BEGIN { printf "%-34s %.2f of pgn-extract'"'"'s speed\n", "", e / s }'
    done
done
