#!/bin/bash
# Shows tools/check_layers.sh passing the tree as it is and refusing each way an
# upward include can be written or hidden: a relative path, angle brackets, a name
# relative to the including file, a header in a subfolder, a service header that
# hands a higher header on to everything that includes it, an include that only the
# Release flags reach, a link in board/ to a source elsewhere, and a header that
# calls itself a system header. Each copy is configured by the check itself, so the
# cases run side by side.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# A fresh copy in $tmp/$1 of what the build compiles, with the check.
copy() {
    mkdir -p "$tmp/$1"
    cp -R "$src/CMakeLists.txt" "$src/board" "$src/search" "$src/shell" "$src/tools" "$src/bench" "$src/tests" "$tmp/$1/"
}

# The check on every copy, three at a time; its output in NAME.out, its status in NAME.rc.
run_all() {
    for d in "$tmp"/*/; do basename "$d"; done \
        | xargs -n 1 -P 3 sh -c 'bash "$0/$1/tools/check_layers.sh" "$0/$1" >"$0/$1.out" 2>&1; echo $? >"$0/$1.rc"' "$tmp"
}

# expect_passed NAME : the check on copy NAME passes.
expect_passed() {
    if [ "$(cat "$tmp/$1.rc")" != 0 ]; then
        echo "FAIL $1 refused:"; cat "$tmp/$1.out"
        failures=$((failures + 1))
    fi
}

# expect_refused NAME FILES... : the check on copy NAME fails and names each FILE.
expect_refused() {
    name=$1
    shift
    out=$(cat "$tmp/$name.out")
    if [ "$(cat "$tmp/$name.rc")" = 0 ]; then
        echo "FAIL $name: passed"
        failures=$((failures + 1))
        return
    fi
    for f in "$@"; do
        if ! printf '%s\n' "$out" | grep -q "^$f: "; then
            echo "FAIL $name: $f not named in:"; printf '%s\n' "$out"
            failures=$((failures + 1))
        fi
    done
}

# inject NAME FILE LINE : LINE appended to FILE in a fresh copy NAME.
inject() {
    copy "$1"
    printf '%s\n' "$3" >>"$tmp/$1/$2"
}

copy clean

inject relative board/bitboard.h '#include "../shell/controller.h"'
inject angle board/bitboard.h '#include <shell/controller.h>'
inject search_relative search/eval.h '#include "../shell/xboard.h"'
inject service_local shell/input.h '#include "controller.h"'

inject subfolder board/bitboard.h '#include "sub/x.h"'
mkdir -p "$tmp/subfolder/board/sub"
printf '#pragma once\n#include "shell/controller.h"\n' >"$tmp/subfolder/board/sub/x.h"

# stringtools.h is allowed to board/fen.cpp, which then reaches the controller.
inject service_hands_on shell/stringtools.h '#include "shell/controller.h"'
inject table_reaches_search search/hash.h '#include "search/eval.h"'

# Only the Release build defines NDEBUG.
inject release_only board/bitboard.h $'#ifdef NDEBUG\n#include "shell/controller.h"\n#endif'

# The build compiles every board/*.cpp into the library, links included.
copy linked_source
mkdir -p "$tmp/linked_source/elsewhere"
printf '#include "shell/controller.h"\n' >"$tmp/linked_source/elsewhere/upward.cpp"
ln -s ../elsewhere/upward.cpp "$tmp/linked_source/board/upward.cpp"

# What a system header includes drops out of the user-header lists (-MM) of the
# files that include it.
inject system_header board/bitboard.h '#include "board/quiet.h"'
printf '#pragma once\n#pragma GCC system_header\n#include "shell/controller.h"\n' >"$tmp/system_header/board/quiet.h"

run_all
expect_passed clean
expect_refused relative board/bitboard.h
expect_refused angle board/bitboard.h
expect_refused search_relative search/eval.h
expect_refused service_local shell/input.h board/dump.cpp
expect_refused subfolder board/sub/x.h board/bitboard.h
expect_refused service_hands_on shell/stringtools.h board/fen.cpp
expect_refused table_reaches_search search/hash.h board/board.h
expect_refused release_only board/bitboard.h board/board.cpp
expect_refused linked_source board/upward.cpp
expect_refused system_header board/bitboard.h board/board.cpp

if [ "$failures" -ne 0 ]; then
    echo "check_layers self-test: $failures failures"
    exit 1
fi
echo "check_layers self-test: ok"
