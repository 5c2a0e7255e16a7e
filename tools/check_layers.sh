#!/bin/bash
# The folders are layers: shell/ on search/ on board/. The build links each layer
# alone with those below it (CMakeLists.txt), so an upward call fails there; this
# check judges what a link cannot see. A lower folder may reach only the
# process-wide services named in check_layers.py from a higher one, and those
# services (headers and sources, like the two search tables board/ uses) may reach
# nothing else above board/. For each build directory given, after bringing its
# dral up to date, the check judges every compile of every source of dral and of
# the libraries it links (CMake's file API):
# - each source by its real path: one outside board/, search/ and shell/ is refused;
# - the include graph of the compile as the compiler reports it while preprocessing
#   with the compile's own command (-E -dI: line markers for each header it enters,
#   the directives for those it skips as already seen, found again by the
#   compiler): each file of board/ or search/ by the real paths of what it reaches,
#   through any file outside the three folders (outside the repository too);
# - the build's depfile of the compile: a file of the three folders it lists that
#   the replay did not read is refused (the command that ran was another);
# - the objects' symbols (nm): each one an object of board/ (search/) leaves
#   undefined is defined by no object of the engine, or by one of the same or a
#   lower layer; none it defines weakly is defined by a higher one.
# Fails, listing each file and what it reaches, on any other. A precompiled header
# of CMake's is skipped with a note (each compile that uses it is judged).
# Usage: tools/check_layers.sh [BUILD...]   (default: build and build-asan, the
# two that make test builds)
set -euo pipefail
exec python3 "$(dirname "$0")/check_layers.py" "$@"
