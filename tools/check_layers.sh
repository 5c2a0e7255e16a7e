#!/bin/bash
# The layer check: what the layers' own links cannot see, judged in each build
# directory given (docs/ARCHITECTURE.md, "The layers", holds the rule): every file
# a compile of board/ or search/ read, by the depfiles the build wrote (a
# precompiled header's too), and the symbols of the layers' objects. Fails, naming
# each file and what it reaches.
# Usage: tools/check_layers.sh [BUILD...]   (default: build and build-asan, the
# two that make test builds)
set -euo pipefail
exec python3 "$(dirname "$0")/check_layers.py" "$@"
