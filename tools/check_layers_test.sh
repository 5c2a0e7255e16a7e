#!/bin/bash
# Shows tools/check_layers.sh and the build refusing an upward reach, on a fixture:
# the engine's CMakeLists.txt over a few stand-ins for board/, search/ and shell/
# (every service and table it names among them), so that a round rebuilds a file or
# two. A round makes several faults at once and expects a line for each and no
# other; the fixture is put back after it. That the engine's own tree passes is the
# check on build and build-asan (.ci/run).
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
mkdir -p "$t"
cp "$src/CMakeLists.txt" "$t/"
for list in DRAL_SERVICES:shell DRAL_TABLES:search; do
    for n in $(sed -n "s/^set(${list%:*} \(.*\))\$/\1/p" "$t/CMakeLists.txt"); do
        put "${list#*:}/$n.h" "#pragma once
int ${n}Value();"
        put "${list#*:}/$n.cpp" "#include \"${list#*:}/$n.h\"
int ${n}Value() { return 1; }"
    done
done
put search/phash.h $'#pragma once\n#include "search/hash.h"\nint phashValue();'
put board/board.h $'#pragma once\n#include "search/phash.h"\n#include "shell/console.h"\nint boardValue();'
put board/capture_push.h $'#pragma once\ninline int capturePush() { return 3; }'
put board/movegen.cpp $'#include "board/board.h"\n#include "board/capture_push.h"\nint boardValue() { return capturePush() + phashValue() + consoleValue(); }'
put board/dump.cpp $'#include "board/board.h"\nint dumpValue() { return boardValue(); }'
put search/eval.h $'#pragma once\n#include "board/board.h"\nint evalValue();'
put search/eval.cpp $'#include "search/eval.h"\nint evalValue() { return boardValue() + hashValue(); }'
put shell/xboard.h $'#pragma once\nclass XBoardInterface {\npublic:\n    static XBoardInterface* getHandle();\n};'
put shell/xboard.cpp $'#include "shell/xboard.h"\n#include "search/eval.h"\nXBoardInterface* XBoardInterface::getHandle() { static XBoardInterface x; return evalValue() ? &x : nullptr; }'
put shell/controller.h $'#pragma once\nint controllerValue();'
put shell/controller.cpp $'#include "shell/controller.h"\n#include "shell/xboard.h"\nint controllerValue() { return XBoardInterface::getHandle() ? 1 : 0; }'
put shell/main.cpp $'#include "shell/controller.h"\nint dumpValue();\nint main() { return controllerValue() + dumpValue(); }'
cp -R "$t" "$tmp/pristine"
# Release's NDEBUG without the optimiser's time; no progress lines (each is a
# process of its own, and each round rebuilds).
cmake -S "$t" -B "$t/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_BUILD_TYPE=Quick -DCMAKE_CXX_FLAGS_QUICK="-O0 -DNDEBUG" \
    -DCMAKE_RULE_MESSAGES=OFF -DCMAKE_TARGET_MESSAGES=OFF >/dev/null

# append FILE TEXT : TEXT added to FILE of the fixture (a new one made).
append() {
    mkdir -p "$(dirname "$t/$1")"
    printf '%s\n' "$2" >>"$t/$1"
    echo "$1" >>"$tmp/appended"
}
# The fixture as it was: what a round added is removed, what it appended to is
# written anew, so that make rebuilds it.
undo() {
    local f
    (cd "$t" && find board search shell CMakeLists.txt) | while read -r f; do
        [ -e "$tmp/pristine/$f" ] || rm -rf "${t:?}/$f"
    done
    sort -u "$tmp/appended" | while read -r f; do
        [ ! -e "$tmp/pristine/$f" ] || cp "$tmp/pristine/$f" "$t/$f"
    done
    rm "$tmp/appended"
}

# check NAME DIR... : the check on DIR..., its output in NAME.out, status in NAME.rc.
check() {
    local name=$1
    shift
    if bash "$src/tools/check_layers.sh" "$@" >"$tmp/$name.out" 2>&1; then
        echo 0 >"$tmp/$name.rc"
    else
        echo 1 >"$tmp/$name.rc"
    fi
}

# expect NAME STATUS LINE... : the check ended with STATUS and printed each LINE
# (a fixed string) as a line of its own; a list of refusals holds no other.
expect() {
    local name=$1 rc=$2 line bad=0
    shift 2
    if [ "$(cat "$tmp/$name.rc")" != "$rc" ]; then
        echo "FAIL $name: status $(cat "$tmp/$name.rc"), not $rc"
        bad=1
    fi
    for line in "$@"; do
        if ! grep -qxF -- "$line" "$tmp/$name.out"; then
            echo "FAIL $name: no line \"$line\""
            bad=1
        fi
    done
    if [ "$(head -n 1 "$tmp/$name.out")" = "what reaches above its layer:" ] &&
        [ "$(wc -l <"$tmp/$name.out")" -ne $(($# + 1)) ]; then
        echo "FAIL $name: refusals not expected"
        bad=1
    fi
    if [ "$bad" = 1 ]; then
        echo "-- its output:"; cat "$tmp/$name.out"
        failures=$((failures + 1))
    fi
}

check clean "$t/build"
expect clean 0 "layers: ok"

mkdir "$tmp/nothing"
check unconfigured "$tmp/nothing"
expect unconfigured 1 "check_layers: $tmp/nothing is not a configured build directory: run make test (it configures build and build-asan) or cmake -S <source> -B $tmp/nothing first"

# The order is DRAL_LAYERS', whatever the targets' dependencies: three more on
# the board library (more than the shell library has) leave the fixture passing.
append CMakeLists.txt $'foreach(n 1 2 3)\n  add_custom_target(tables_${n})\n  add_dependencies(dralboard tables_${n})\nendforeach()'
check order "$t/build"
undo
expect order 0 "layers: ok"

# An upward include; one in a header that only the shell includes (and one the
# build does not compile on its own); one through a link and one through a copy
# the build generates; one of a file of shell/ compiled into the board library. A
# table and a header in a subfolder that board/ reads pass.
append board/capture_push.h '#include "shell/controller.h"'
append search/view.h $'#pragma once\n#include "shell/xboard.h"'
append shell/xboard.cpp '#include "search/view.h"'
append board/view.hpp $'#pragma once\n#include "shell/xboard.h"'
append shell/controller.cpp '#include "board/view.hpp"'
ln -s ../shell/xboard.h "$t/board/protocol.h"
append board/dump.cpp '#include "board/protocol.h"'
append CMakeLists.txt $'configure_file(shell/controller.h ${CMAKE_BINARY_DIR}/gen/search/control.h COPYONLY)\ntarget_include_directories(dralsearch PRIVATE ${CMAKE_BINARY_DIR}/gen)'
append search/eval.cpp '#include "search/control.h"'
append shell/glue.cpp $'#include "shell/xboard.h"\nint glueValue() { return 0; }'
append CMakeLists.txt 'target_sources(dralboard PRIVATE shell/glue.cpp)'
append board/moves.def 'MOVE(quiet)'
append board/movegen.cpp $'#define MOVE(kind) int kind##Count();\n#include "board/moves.def"'
append board/sub/square.h $'#pragma once\ninline int squareValue() { return 4; }'
append board/dump.cpp '#include "board/sub/square.h"'
check includes "$t/build"
undo
expect includes 1 \
    "board/capture_push.h (compiled on its own), of board, reads shell/controller.h, of shell (build)" \
    "board/movegen.cpp, of board, reads shell/controller.h, of shell (build)" \
    "search/view.h (compiled on its own), of search, reads shell/xboard.h, of shell (build)" \
    "board/view.hpp, of board, is read only above its layer (by shell/controller.cpp), so nothing judges what it reads: include it in a compile of board, or make it a .h that dralboard lists (the build compiles each on its own) (build)" \
    "board/dump.cpp, of board, reads board/protocol.h (a link to shell/xboard.h), of shell (build)" \
    "search/eval.cpp, of search, reads build/gen/search/control.h, of no layer (build)" \
    "shell/glue.cpp (compiled into dralboard), of board, reads shell/xboard.h, of shell (build)"

# A precompiled header is judged in each compile that reads it: of its headers, a
# standard one passes (<cstddef>: one of <vector> takes longer to make), a shell
# header does not.
append CMakeLists.txt 'target_precompile_headers(dralsearch PRIVATE <cstddef> shell/xboard.h)'
check pch "$t/build"
undo
expect pch 1 "search/eval.cpp, of search, reads shell/xboard.h, of shell (through the precompiled header build/CMakeFiles/dralsearch.dir/cmake_pch.hxx) (build)"

# A depfile that leaves out system headers cannot show an upward include through
# a system folder: -MMD in the compile command, or one that a compiler launcher
# adds (its depfile lacks what the compiler reads first, where it has such a file).
printf '%s\n' '#!/bin/sh' 'for a; do shift; [ "$a" = -MD ] && a=-MMD; set -- "$@" "$a"; done' 'exec "$@"' >"$tmp/mmd"
chmod +x "$tmp/mmd"
append CMakeLists.txt "set_source_files_properties(board/dump.cpp PROPERTIES COMPILE_OPTIONS \"-MMD;-isystem;\${CMAKE_SOURCE_DIR}/shell\")
set_source_files_properties(search/eval.cpp PROPERTIES COMPILE_OPTIONS \"-isystem;\${CMAKE_SOURCE_DIR}/shell\")
set_target_properties(dralsearch PROPERTIES CXX_COMPILER_LAUNCHER $tmp/mmd)"
append board/dump.cpp '#include "xboard.h"'
append search/eval.cpp '#include "xboard.h"'
check depfile "$t/build"
undo
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$t/build/CMakeCache.txt")
prelude=$("$cxx" -x c++ -M /dev/null | tr -s ' \\\n' '\n' | sed -n 3p)
expect depfile 1 \
    "board/dump.cpp, of board, cannot be judged: it is compiled with -MMD, which leaves the headers of system folders out of its depfile (build)" \
    ${prelude:+"search/eval.cpp, of search, cannot be judged: it has a depfile without $prelude, which the compiler reads before every file: it leaves headers out (build)"}

# A weak definition the shell's strong one overrides, and a weak reference that
# only the shell fills: both pass the layers' own links.
append board/dump.cpp $'class XBoardInterface { public: static XBoardInterface* getHandle(); };\n__attribute__((weak)) XBoardInterface* XBoardInterface::getHandle() { return nullptr; }'
append search/eval.cpp $'__attribute__((weak)) int controllerValue();\nint evalHook() { return controllerValue ? controllerValue() : 0; }'
check symbols "$t/build"
undo
expect symbols 1 \
    "board/dump.cpp, of board, defines weakly XBoardInterface::getHandle(), defined in shell/xboard.cpp, of shell (build)" \
    "search/eval.cpp, of search, uses controllerValue(), defined in shell/controller.cpp, of shell (build)"

# What the build refuses: board/ linked alone lacks what only a higher layer defines.
append board/dump.cpp $'int controllerValue();\nint dumpController() { return controllerValue(); }'
check call "$t/build"
undo
expect call 1 "check_layers: the layers could not be built in $t/build"
for f in "libdralboard.a\\(dump.cpp.o\\): in function .dumpController\\(\\)" "undefined reference to .controllerValue\\(\\)"; do
    if ! grep -qE "$f" "$tmp/call.out"; then
        echo "FAIL call: \"$f\" not in:"; cat "$tmp/call.out"
        failures=$((failures + 1))
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "check_layers self-test: $failures failures"
    exit 1
fi
echo "check_layers self-test: ok"
