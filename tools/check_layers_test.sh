#!/bin/bash
# Shows the build and tools/check_layers.sh refusing each way an upward reach can be
# written or hidden: a relative path, angle brackets, a name relative to the
# including file, a header in a subfolder, a service header that hands a higher
# header on, a service's own source that reaches up, a table header that reaches
# search/, a header that calls itself a system header, a bridge header outside the
# repository, a header-only library in the repository that reaches up, an include
# that only the Release flags reach and one that only the Debug flags reach, a
# source linked in from elsewhere, a header that only a shell/ source includes
# (after what it includes, or under that source's macro), a file name with a blank,
# a generated source or header, a source outside the folders, a source compiled a
# second time with its own define, a compiler launcher that adds an include path, a
# weak definition of a shell/ function; and the build's own refusal of an upward
# call (a declaration written by hand, a service's source calling up, an alias in
# the link options). Also what passes: a precompiled header (skipped with a note),
# a header-only library in the repository that reaches nothing above; and the
# check on a build directory that is not configured.
#
# The cases run on a fixture: the engine's CMakeLists.txt over a few small
# stand-ins for the sources of board/, search/ and shell/ (every service and table
# the build names among them), so a case rebuilds a file or two. That the engine's
# own tree passes is the check on build and build-asan (.ci/run). The cases run one
# after another, each undone before the next.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
t=$tmp/tree

# put FILE TEXT : FILE of the fixture holding TEXT.
put() {
    mkdir -p "$(dirname "$t/$1")"
    printf '%s\n' "$2" >"$t/$1"
}
mkdir -p "$t/tools" "$t/bench"
cp "$src/CMakeLists.txt" "$t/"
# A stand-in for each service (shell/) and table (search/) CMakeLists.txt names.
for list in DRAL_SERVICES:shell DRAL_TABLES:search; do
    for n in $(sed -n "s/^set(${list%:*} \(.*\))\$/\1/p" "$t/CMakeLists.txt"); do
        put "${list#*:}/$n.h" "#pragma once
int ${n}Value();"
        put "${list#*:}/$n.cpp" "#include \"${list#*:}/$n.h\"
int ${n}Value() { return 1; }"
    done
done
# As in the engine: console.h on basic_stuff.h, options on the ini file reader,
# the pawn hash on the hash, the Board on both tables and the services.
put shell/console.h $'#pragma once\n#include "shell/basic_stuff.h"\nint consoleValue();'
put shell/options.cpp $'#include "shell/options.h"\n#include "shell/inifile.h"\nint optionsValue() { return inifileValue(); }'
put search/phash.h $'#pragma once\n#include "search/hash.h"\nint phashValue();'
put board/board.h $'#pragma once\n#include <vector>\n#include "search/phash.h"\n#include "shell/console.h"\n#include "shell/options.h"\n#include "shell/input.h"\n#include "shell/stringtools.h"\nint boardValue();'
put board/capture_push.h $'#pragma once\ninline int capturePush() { return 3; }'
put board/movegen.cpp $'#include "board/board.h"\n#include "board/capture_push.h"\nint boardValue() { return capturePush() + phashValue() + consoleValue() + optionsValue(); }'
put board/dump.cpp $'#include "board/board.h"\nint dumpValue() { return boardValue(); }'
put search/eval.h $'#pragma once\n#include "board/board.h"\nint evalValue();'
put search/eval.cpp $'#include "search/eval.h"\nint evalValue() { return boardValue() + hashValue(); }'
put shell/xboard.h $'#pragma once\n#include <map>\nclass XBoardInterface {\npublic:\n    static XBoardInterface* getHandle();\n};'
put shell/xboard.cpp $'#include "shell/xboard.h"\n#include "search/eval.h"\nXBoardInterface* XBoardInterface::getHandle() { static XBoardInterface x; return evalValue() ? &x : nullptr; }'
put shell/controller.h $'#pragma once\nclass Controller {\npublic:\n    static Controller* getHandle();\n};'
put shell/controller.cpp $'#include "shell/controller.h"\n#include "shell/xboard.h"\nController* Controller::getHandle() { static Controller c; return XBoardInterface::getHandle() ? &c : nullptr; }'
put shell/main.cpp $'#include "shell/controller.h"\nint dumpValue();\nint main() { return Controller::getHandle() ? dumpValue() : 1; }'
cp -R "$t" "$tmp/pristine"
# Release's NDEBUG and Debug's lack of it, without the optimiser's time.
cmake -S "$t" -B "$t/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_BUILD_TYPE=Quick -DCMAKE_CXX_FLAGS_QUICK="-O0 -DNDEBUG" >/dev/null
cmake -S "$t" -B "$t/build-dbg" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 >/dev/null

changed=()  # files of the fixture a case rewrote
added=()    # what a case made

# append FILE TEXT : TEXT added to FILE of the fixture.
append() {
    changed+=("$1")
    printf '%s\n' "$2" >>"$t/$1"
}
# add FILE TEXT : a new FILE (and its folder) holding TEXT.
add() {
    added+=("$1" "$(dirname "$1")")
    put "$1" "$2"
}
# link NAME TARGET : a new link NAME to TARGET.
link() {
    added+=("$1")
    ln -s "$2" "$t/$1"
}
# The fixture as it was; what changed is written anew, so that make rebuilds on it.
undo() {
    local f
    for f in "${changed[@]}"; do cp "$tmp/pristine/$f" "$t/$f"; done
    for f in "${added[@]}"; do
        case $f in board|search|shell|.) ;; *) rm -rf "${t:?}/$f" ;; esac
    done
    changed=()
    added=()
}

# check NAME DIR... : the check on the fixture's builds (or on any DIR given by a
# path); output in NAME.out, status in NAME.rc.
check() {
    local name=$1 b builds=()
    shift
    for b in "$@"; do
        case $b in /*) builds+=("$b") ;; *) builds+=("$t/$b") ;; esac
    done
    if bash "$src/tools/check_layers.sh" "${builds[@]}" >"$tmp/$name.out" 2>&1; then
        echo 0 >"$tmp/$name.rc"
    else
        echo 1 >"$tmp/$name.rc"
    fi
}

# has NAME PATTERN... : each PATTERN (extended regular expression) in a line of
# NAME's output.
has() {
    local name=$1 f
    shift
    for f in "$@"; do
        if ! grep -qE -- "$f" "$tmp/$name.out"; then
            echo "FAIL $name: \"$f\" not in:"; cat "$tmp/$name.out"
            failures=$((failures + 1))
        fi
    done
}

# expect_passed NAME PATTERN... : the check passed, saying each PATTERN.
expect_passed() {
    if [ "$(cat "$tmp/$1.rc")" != 0 ]; then
        echo "FAIL $1 refused:"; cat "$tmp/$1.out"
        failures=$((failures + 1))
    else
        has "$@"
    fi
}

# expect_refused NAME PATTERN... : the check failed, each PATTERN in its output.
expect_refused() {
    if [ "$(cat "$tmp/$1.rc")" = 0 ]; then
        echo "FAIL $1: passed"
        failures=$((failures + 1))
    else
        has "$@"
    fi
}

# case_done NAME BUILD... : the check on what the lines before made, then undone.
case_done() {
    check "$@"
    undo
}

check clean build build-dbg
expect_passed clean "^layers: ok$"

mkdir "$tmp/nothing"
check unconfigured "$tmp/nothing"
expect_refused unconfigured "nothing is not a configured build directory: run make test"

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

# A service's source is of the lowest layer, though no lower file includes it.
append shell/console.cpp '#include "shell/controller.h"'
case_done service_source build
expect_refused service_source "shell/console.cpp: shell/controller.h \\(in shell/console.cpp of dralboard, build\\)"

append search/hash.h '#include "search/eval.h"'
case_done table_reaches_search build
expect_refused table_reaches_search "search/hash.h: search/eval.h "

# What a system header includes drops out of the user-header lists (-MM).
append board/capture_push.h '#include "board/quiet.h"'
add board/quiet.h $'#pragma once\n#pragma GCC system_header\n#include "shell/controller.h"'
case_done system_header build
expect_refused system_header "board/quiet.h: shell/controller.h "

# A file outside the repository may include anything, but what a file of board/
# reaches through it counts.
add ../outside/bridge.h '#include "shell/xboard.h"'
append board/capture_push.h '#include "../../outside/bridge.h"'
case_done bridge build
expect_refused bridge "board/capture_push.h: shell/xboard.h through $tmp/outside/bridge.h "

# A header-only library of the repository is judged by what it reaches.
append CMakeLists.txt $'add_library(flat INTERFACE)\ntarget_include_directories(flat INTERFACE ${CMAKE_SOURCE_DIR}/extlib)\ntarget_link_libraries(dralboard PUBLIC flat)'
add extlib/flat.h $'#pragma once\n#include <vector>\ninline int flatValue() { return 4; }'
append board/capture_push.h '#include <flat.h>'
case_done header_only build
expect_passed header_only "^layers: ok$"

append CMakeLists.txt $'add_library(flat INTERFACE)\ntarget_include_directories(flat INTERFACE ${CMAKE_SOURCE_DIR}/extlib)\ntarget_link_libraries(dralboard PUBLIC flat)'
add extlib/flat.h $'#pragma once\n#include "shell/xboard.h"'
append board/capture_push.h '#include <flat.h>'
case_done header_only_reach build
expect_refused header_only_reach "board/capture_push.h: shell/xboard.h through extlib/flat.h "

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
expect_refused shell_only_header "board/view.hpp: shell/xboard.h \\(in shell/xboard.cpp of dralshell, build\\)"

add board/view.h $'#pragma once\n#ifdef VIEW_PROTOCOL\n#include "shell/xboard.h"\n#endif'
append shell/xboard.cpp $'#define VIEW_PROTOCOL\n#include "board/view.h"'
case_done shell_macro_header build
expect_refused shell_macro_header "board/view.h: shell/xboard.h "

link "board/x b.h" ../shell/xboard.h
append board/capture_push.h '#include "board/x b.h"'
case_done blank build
expect_refused blank "board/capture_push.h: shell/xboard.h "

add elsewhere/extra.cpp.in '#include "shell/controller.h"'
append CMakeLists.txt $'configure_file(elsewhere/extra.cpp.in ${CMAKE_BINARY_DIR}/board_extra.cpp COPYONLY)\ntarget_sources(dralboard PRIVATE ${CMAKE_BINARY_DIR}/board_extra.cpp)'
case_done generated_source build
expect_refused generated_source "build/board_extra.cpp: a source of the engine outside"

add extra/board_more.cpp '#include "shell/controller.h"'
append CMakeLists.txt 'target_sources(dralboard PRIVATE ${CMAKE_SOURCE_DIR}/extra/board_more.cpp)'
case_done outside_source build
expect_refused outside_source "extra/board_more.cpp: a source of the engine outside"

# A copy of a shell/ header, generated under a board/ name.
append CMakeLists.txt $'configure_file(shell/xboard.h ${CMAKE_BINARY_DIR}/gen/board/protocol.h COPYONLY)\ntarget_include_directories(dralboard PUBLIC ${CMAKE_BINARY_DIR}/gen)'
append board/capture_push.h '#include "board/protocol.h"'
case_done generated_header build
expect_refused generated_header "board/capture_push.h: build/gen/board/protocol.h "

# Each compile counts: a second one of dump.cpp, with a define of its own, linked
# into dral in place of the library's.
append board/dump.cpp $'#ifdef DUMP_PROTOCOL\n#include "shell/xboard.h"\n#endif'
append CMakeLists.txt $'add_library(dumpproto OBJECT board/dump.cpp)\ntarget_compile_definitions(dumpproto PRIVATE DUMP_PROTOCOL)\ntarget_link_libraries(dumpproto PRIVATE dralboard)\ntarget_link_libraries(dral PRIVATE dumpproto)'
case_done compiled_twice build
expect_refused compiled_twice "board/dump.cpp: shell/xboard.h \\(in board/dump.cpp of dumpproto, build\\)"

# The compile that ran is not the one the build lists: its depfile says what it read.
append CMakeLists.txt 'set_target_properties(dralboard PROPERTIES CXX_COMPILER_LAUNCHER "env;CPLUS_INCLUDE_PATH=${CMAKE_SOURCE_DIR}/shell")'
append board/movegen.cpp $'#if __has_include(<xboard.h>)\n#include <xboard.h>\n#endif'
case_done launcher build
expect_refused launcher "board/movegen.cpp: shell/xboard.h, read as the build.s depfile says, not by the check.s replay of the command \\(in board/movegen.cpp of dralboard, build\\)"

# The link takes shell/'s definition over the weak one of board/.
append board/dump.cpp $'class XBoardInterface { public: static XBoardInterface* getHandle(); };\n__attribute__((weak)) XBoardInterface* XBoardInterface::getHandle() { return nullptr; }\nvoid* dumpProtocolHandle() { return XBoardInterface::getHandle(); }'
case_done weak build
expect_refused weak "board/dump.cpp: XBoardInterface::getHandle\\(\\) \\(defined in shell/xboard.cpp; weakly defined here\\)"

# CMake's precompiled header: a source of the build directory, its object no object.
append CMakeLists.txt 'target_precompile_headers(dralboard PRIVATE <vector>)'
case_done precompiled build
expect_passed precompiled "^layers: ok$" "note: build/CMakeFiles/dralboard.dir/cmake_pch.hxx.cxx, a precompiled header, is skipped"

# What the build refuses: board/ linked alone lacks what only a higher layer defines.
append board/dump.cpp $'class XBoardInterface { public: static XBoardInterface* getHandle(); };\nvoid* dumpProtocolHandle() { return XBoardInterface::getHandle(); }'
case_done declared build
expect_refused declared "libdralboard.a\\(dump.cpp.o\\): in function .dumpProtocolHandle\\(\\)" \
    "undefined reference to .XBoardInterface::getHandle\\(\\)" "dral could not be built in $t/build"

append shell/console.cpp $'#include "shell/controller.h"\nvoid* consoleController() { return Controller::getHandle(); }'
append board/dump.cpp $'void* consoleController();\nvoid* dumpController() { return consoleController(); }'
case_done service_calls_up build
expect_refused service_calls_up "libdralboard.a\\(console.cpp.o\\): in function .consoleController\\(\\)" \
    "undefined reference to .Controller::getHandle\\(\\)"

# An alias in dral's link options: what the alias names, board/ lacks where it is
# linked alone. (One over a weak definition of board/'s own is beyond the build and
# the check: docs/ARCHITECTURE.md.)
append board/dump.cpp $'void* dumpHook();\nvoid* dumpHooked() { return dumpHook(); }'
append CMakeLists.txt 'target_link_options(dral PRIVATE -Wl,--defsym=_Z8dumpHookv=_ZN15XBoardInterface9getHandleEv)'
case_done alias build
expect_refused alias "libdralboard.a\\(dump.cpp.o\\): in function .dumpHooked\\(\\)" \
    "undefined reference to .dumpHook\\(\\)"

if [ "$failures" -ne 0 ]; then
    echo "check_layers self-test: $failures failures"
    exit 1
fi
echo "check_layers self-test: ok"
