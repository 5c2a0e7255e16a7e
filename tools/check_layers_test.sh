#!/bin/bash
# Shows tools/check_layers.sh passing the tree as it is and refusing each way an
# upward reach can be written or hidden, each built into dral in a scratch copy:
# a relative path, angle brackets, a name relative to the including file, a header
# in a subfolder, a service header that hands a higher header on, a table header
# that reaches search/, a header that calls itself a system header, an include that
# only the Release flags reach and one that only the Debug flags reach, a source
# linked in from elsewhere, a header that only a shell/ source includes (after what
# it includes, or under that source's macro), a file name with a blank, a generated
# source or header, a source outside the folders, and a declaration written by hand.
# The cases run one after another in one copy, each undone before the next, so the
# builds stay incremental; the copy's builds are at -O0.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
t=$tmp/tree
mkdir -p "$t" "$tmp/pristine"
for d in CMakeLists.txt board search shell tools bench tests; do
    cp -R "$src/$d" "$t/"
    cp -R "$src/$d" "$tmp/pristine/"
done
# Release's NDEBUG and Debug's lack of it, without the optimiser's time.
cmake -S "$t" -B "$t/build" -DCMAKE_BUILD_TYPE=Quick -DCMAKE_CXX_FLAGS_QUICK="-O0 -DNDEBUG" >/dev/null
cmake -S "$t" -B "$t/build-dbg" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 >/dev/null

changed=()  # files of the tree a case rewrote
added=()    # what a case made

# append FILE TEXT : TEXT added to FILE of the copy.
append() {
    changed+=("$1")
    printf '%s\n' "$2" >>"$t/$1"
}
# add FILE TEXT : a new FILE (and its folder) holding TEXT.
add() {
    mkdir -p "$(dirname "$t/$1")"
    added+=("$1" "$(dirname "$1")")
    printf '%s\n' "$2" >"$t/$1"
}
# link NAME TARGET : a new link NAME to TARGET.
link() {
    added+=("$1")
    ln -s "$2" "$t/$1"
}
# The copy as it was; what changed is written anew, so that make rebuilds on it.
undo() {
    local f
    for f in "${changed[@]}"; do cp "$tmp/pristine/$f" "$t/$f"; done
    for f in "${added[@]}"; do
        case $f in board|search|shell|.) ;; *) rm -rf "${t:?}/$f" ;; esac
    done
    changed=()
    added=()
}

# check NAME BUILD... : the check on the copy's builds; output in NAME.out, status in NAME.rc.
check() {
    local name=$1 b builds=()
    shift
    for b in "$@"; do builds+=("$t/$b"); done
    if bash "$t/tools/check_layers.sh" "${builds[@]}" >"$tmp/$name.out" 2>&1; then
        echo 0 >"$tmp/$name.rc"
    else
        echo 1 >"$tmp/$name.rc"
    fi
}

# expect_passed NAME : the check passed.
expect_passed() {
    if [ "$(cat "$tmp/$1.rc")" != 0 ]; then
        echo "FAIL $1 refused:"; cat "$tmp/$1.out"
        failures=$((failures + 1))
    fi
}

# expect_refused NAME PATTERN... : the check failed, each PATTERN (extended
# regular expression) in a line of its list.
expect_refused() {
    local name=$1 out f
    shift
    out=$(cat "$tmp/$name.out")
    if [ "$(cat "$tmp/$name.rc")" = 0 ]; then
        echo "FAIL $name: passed"
        failures=$((failures + 1))
        return
    fi
    for f in "$@"; do
        if ! printf '%s\n' "$out" | grep -qE -- "$f"; then
            echo "FAIL $name: \"$f\" not in:"; printf '%s\n' "$out"
            failures=$((failures + 1))
        fi
    done
}

# case NAME BUILD... : the check on what the lines before made, then undone.
case_done() {
    check "$@"
    undo
}

check clean build build-dbg
expect_passed clean

# capture_push.h: a board/ header few sources include, so the cases rebuild little.
append board/capture_push.h '#include "../shell/controller.h"'
case_done relative build
expect_refused relative "board/capture_push.h: shell/controller.h "

append board/capture_push.h '#include <shell/controller.h>'
case_done angle build
expect_refused angle "board/capture_push.h: shell/controller.h "

append search/eval.h '#include "../shell/xboard.h"'
case_done search_relative build
expect_refused search_relative "search/eval.h: shell/xboard.h "

append shell/input.h '#include "controller.h"'
case_done service_local build
expect_refused service_local "shell/input.h: shell/controller.h "

append board/capture_push.h '#include "sub/x.h"'
add board/sub/x.h $'#pragma once\n#include "shell/controller.h"'
case_done subfolder build
expect_refused subfolder "board/sub/x.h: shell/controller.h "

# stringtools.h may be reached from board/, the controller not through it.
append shell/stringtools.h '#include "shell/controller.h"'
case_done service_hands_on build
expect_refused service_hands_on "shell/stringtools.h: shell/controller.h "

# What a system header includes drops out of the user-header lists (-MM).
append board/capture_push.h '#include "board/quiet.h"'
add board/quiet.h $'#pragma once\n#pragma GCC system_header\n#include "shell/controller.h"'
case_done system_header build
expect_refused system_header "board/quiet.h: shell/controller.h "

# Only the Release flags define NDEBUG, only the Debug ones leave it out.
append board/capture_push.h $'#ifdef NDEBUG\n#include "shell/controller.h"\n#endif'
case_done release_only build build-dbg
expect_refused release_only "board/capture_push.h: shell/controller.h \\(in .*, build\\)"

append board/capture_push.h $'#ifndef NDEBUG\n#include "shell/controller.h"\n#endif'
case_done debug_only build build-dbg
expect_refused debug_only "board/capture_push.h: shell/controller.h \\(in .*, build-dbg\\)"

# The build compiles every board/*.cpp into the library, links included.
add elsewhere/upward.cpp '#include "shell/controller.h"'
link board/upward.cpp ../elsewhere/upward.cpp
case_done linked_source build
expect_refused linked_source "elsewhere/upward.cpp: a source of the engine outside"

# A board/ header that only a shell/ source includes: after the shell/ header it
# names (so the compiler skips it there as already seen), or under a macro of the
# source.
add board/view.hpp $'#pragma once\n#include "shell/xboard.h"'
append shell/xboard.cpp '#include "board/view.hpp"'
case_done shell_only_header build
expect_refused shell_only_header "board/view.hpp: shell/xboard.h \\(in shell/xboard.cpp, build\\)"

add board/view.h $'#pragma once\n#ifdef VIEW_PROTOCOL\n#include "shell/xboard.h"\n#endif'
append shell/xboard.cpp $'#define VIEW_PROTOCOL\n#include "board/view.h"'
case_done shell_macro_header build
expect_refused shell_macro_header "board/view.h: shell/xboard.h "

link "board/x b.h" ../shell/xboard.h
append board/capture_push.h '#include "board/x b.h"'
case_done blank build
expect_refused blank "board/capture_push.h: shell/xboard.h "

add elsewhere/extra.cpp.in '#include "shell/controller.h"'
append CMakeLists.txt $'configure_file(elsewhere/extra.cpp.in ${CMAKE_BINARY_DIR}/board_extra.cpp COPYONLY)\ntarget_sources(dralcore PRIVATE ${CMAKE_BINARY_DIR}/board_extra.cpp)'
case_done generated_source build
expect_refused generated_source "build/board_extra.cpp: a source of the engine outside"

add extra/board_more.cpp '#include "shell/controller.h"'
append CMakeLists.txt 'target_sources(dralcore PRIVATE ${CMAKE_SOURCE_DIR}/extra/board_more.cpp)'
case_done outside_source build
expect_refused outside_source "extra/board_more.cpp: a source of the engine outside"

append board/dump.cpp $'class XBoardInterface { public: static XBoardInterface* getHandle(); };\nvoid* dumpProtocolHandle() { return XBoardInterface::getHandle(); }'
case_done declared build
expect_refused declared "board/dump.cpp: XBoardInterface::getHandle\\(\\) \\(defined in shell/xboard.cpp\\)"

# Nearly every source includes hash.h: its undoing is rebuilt with the last case.
append search/hash.h '#include "search/eval.h"'
case_done table_reaches_search build
expect_refused table_reaches_search "search/hash.h: search/eval.h "

# Last, as its new include folder rebuilds the whole library: a copy of a shell/
# header, generated under a board/ name.
append CMakeLists.txt $'configure_file(shell/xboard.h ${CMAKE_BINARY_DIR}/gen/board/protocol.h COPYONLY)\ntarget_include_directories(dralcore PUBLIC ${CMAKE_BINARY_DIR}/gen)'
append board/capture_push.h '#include "board/protocol.h"'
case_done generated_header build
expect_refused generated_header "board/capture_push.h: build/gen/board/protocol.h "

if [ "$failures" -ne 0 ]; then
    echo "check_layers self-test: $failures failures"
    exit 1
fi
echo "check_layers self-test: ok"
