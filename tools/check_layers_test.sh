#!/bin/bash
# Shows tools/check_layers.sh passing the tree as it is and refusing each way an
# upward include can be written or hidden: a relative path, angle brackets, a name
# relative to the including file, a header in a subfolder, and a service header
# that hands a higher header on to everything that includes it.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# A fresh copy of the three layers and the check in $tmp/$1.
copy() {
    mkdir -p "$tmp/$1/tools"
    cp -R "$src/board" "$src/search" "$src/shell" "$tmp/$1/"
    cp "$src/tools/check_layers.sh" "$tmp/$1/tools/"
}

copy clean
if ! out=$(bash "$tmp/clean/tools/check_layers.sh" "$tmp/clean" 2>&1); then
    echo "FAIL clean tree refused:"; printf '%s\n' "$out"
    failures=$((failures + 1))
fi

# expect_refused NAME FILES... : the check on copy NAME fails and names each FILE.
expect_refused() {
    name=$1
    shift
    if out=$(bash "$tmp/$name/tools/check_layers.sh" "$tmp/$name" 2>&1); then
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

inject relative board/bitboard.h '#include "../shell/controller.h"'
expect_refused relative board/bitboard.h

inject angle board/bitboard.h '#include <shell/controller.h>'
expect_refused angle board/bitboard.h

inject search_relative search/eval.h '#include "../shell/xboard.h"'
expect_refused search_relative search/eval.h

inject service_local shell/input.h '#include "controller.h"'
expect_refused service_local shell/input.h board/dump.cpp

inject subfolder board/bitboard.h '#include "sub/x.h"'
mkdir -p "$tmp/subfolder/board/sub"
printf '#pragma once\n#include "shell/controller.h"\n' >"$tmp/subfolder/board/sub/x.h"
expect_refused subfolder board/sub/x.h board/bitboard.h

# stringtools.h is allowed to board/fen.cpp, which then reaches the controller.
inject service_hands_on shell/stringtools.h '#include "shell/controller.h"'
expect_refused service_hands_on shell/stringtools.h board/fen.cpp

inject table_reaches_search search/hash.h '#include "search/eval.h"'
expect_refused table_reaches_search search/hash.h board/board.h

if [ "$failures" -ne 0 ]; then
    echo "check_layers self-test: $failures failures"
    exit 1
fi
echo "check_layers self-test: ok"
