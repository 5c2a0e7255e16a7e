#!/bin/sh
# Runs an EPD mate suite through "runepd" and counts the solved positions per
# mate length (the "dm" operation). Not part of "make test": 912 positions at
# one second each take up to a quarter of an hour (found mates end early).
#   tools/mates_bench.sh [build-dir] [seconds] [suite]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
secs=${2:-1}
suite=${3:-$here/tests/data/mates.epd}

run="$build/mates-bench"
rm -rf "$run"
mkdir -p "$run"
cp "$build/kedb.kpk" "$run/"
cp "$suite" "$run/suite.epd"
cd "$run"
printf 'runepd + suite.epd %s\nquit\n' "$secs" | "$build/dral" > run.out 2>&1

awk '
/^EPD: / { dm = "?"; if (match($0, /dm [0-9]+;/)) dm = substr($0, RSTART + 3, RLENGTH - 4) }
/^TEST SUITE NO\./ { total[dm]++ }
/^STATUS      = SUCCESS/ { solved[dm]++ }
/^COULDN.T PARSE LINE/ { bad++ }
/^DID NOT FIND AM OR BM/ { bad++ }
/^NO MOVES IN LINE/ { bad++ }
END {
    for (k in total) printf "mate in %s: %d/%d solved (%.1f%%)\n", k, solved[k], total[k], 100.0 * solved[k] / total[k]
    printf "lines not searched: %d\n", bad
}' run.out | sort
grep -E "^(SCORE    |AVER\.|TIME    )" run.out | tail -3
echo "output, loser.epd, results.unl and the solve-time file: $run"
