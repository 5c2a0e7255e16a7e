#!/bin/bash
# Instruction counts of `search_bench 7` and `perft_bench 1 4` for each commit given (default HEAD):
# each is built in a throw-away worktree (Release, the commit's own default build) and run under
# callgrind. One line per commit: id, search instructions, perft instructions, the node counts.
#
# OMP_NUM_THREADS=1: otherwise the OpenMP runtime's idle threads spin and their instructions are
# counted too, a few million that vary from run to run. Standard input is a pipe held open with
# nothing in it: some older trees stop every search at the end of input.
# Commits before a414575, where GoogleTest became optional, need it installed to configure
# (apt-get install libgtest-dev). JOBS (default 3) sets the build's parallelism.
set -eu
command -v valgrind >/dev/null || { echo "valgrind is needed (apt-get install valgrind)" >&2; exit 1; }
repo=$(git rev-parse --show-toplevel)
tmp=$(mktemp -d)
trap 'git -C "$repo" worktree remove --force "$tmp/tree" 2>/dev/null || true; rm -rf "$tmp"' EXIT
[ $# -gt 0 ] || set -- HEAD
mkfifo "$tmp/in"
exec 3<>"$tmp/in"   # held open here, so a read of it waits and never sees an end
for commit in "$@"; do
    id=$(git -C "$repo" rev-parse --short "$commit")
    git -C "$repo" worktree add --detach "$tmp/tree" "$id" >/dev/null 2>&1
    cmake -S "$tmp/tree" -B "$tmp/tree/build" -DCMAKE_BUILD_TYPE=Release >"$tmp/log" 2>&1
    nice cmake --build "$tmp/tree/build" -j"${JOBS:-3}" --target search_bench perft_bench kedb >>"$tmp/log" 2>&1 \
        || { cat "$tmp/log" >&2; exit 1; }
    line="$id"
    for run in "search_bench 7" "perft_bench 1 4"; do
        # shellcheck disable=SC2086  # the benchmark and its arguments as words
        (cd "$tmp/tree/build" && OMP_NUM_THREADS=1 valgrind --tool=callgrind --callgrind-out-file=/dev/null \
            ./$run <&3 >"$tmp/out" 2>"$tmp/err")
        ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/err")
        nodes=$(grep -o 'total nodes): [0-9]*\|: [0-9]* nodes' "$tmp/out" | grep -o '[0-9]*' | head -1)
        line="$line $ir ($nodes nodes)"
    done
    echo "$line"
    git -C "$repo" worktree remove --force "$tmp/tree"
done
