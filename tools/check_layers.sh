#!/bin/bash
# The folders are layers: shell/ on search/ on board/. A lower folder may reach
# only the process-wide services named in check_layers.py from a higher one, and
# those service headers (like the two search tables board/ uses) may reach nothing
# else above board/. The check judges what the builds compiled, for each build
# directory given (after bringing its dral up to date):
# - the sources of dral and of the libraries it links (CMake's file API), each by
#   its real path: one outside board/, search/ and shell/ is refused;
# - the include tree of each of those sources as the compiler reports it while
#   preprocessing with the source's own command (-E -dI: line markers for each
#   header it enters, the directives for those it skips as already seen, found
#   again by the compiler), every edge judged by the real paths of both ends;
# - the symbols (nm): each one an object of board/ (search/) leaves undefined is
#   defined by no object of the engine, or by one of the same or a lower folder or
#   of a service.
# Fails, listing each file and what it reaches, on any other.
# Usage: tools/check_layers.sh [BUILD...]   (default: build and build-asan, the
# two that make test builds)
set -euo pipefail
exec python3 "$(dirname "$0")/check_layers.py" "$@"
