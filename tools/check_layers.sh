#!/bin/sh
# The folders are layers: shell/ on search/ on board/. A lower folder may use only
# the process-wide services named below from a higher one, and those service
# headers may not pull in anything else of the shell (controller, commands,
# protocol). Fails, listing the lines, on any other include that points up.
set -eu
cd "$(dirname "$0")/.."

# What a lower folder may include from above.
SHELL_SERVICES="shell/console.h shell/options.h shell/input.h shell/basic_stuff.h shell/stringtools.h"
BOARD_MAY_USE="search/hash.h search/phash.h $SHELL_SERVICES"
SEARCH_MAY_USE="$SHELL_SERVICES"

# check FILES... -- ALLOWED... : every include of FILES that names UPPER folders must be ALLOWED.
check() {
    upper=$1 allowed=$2
    shift 2
    for f in "$@"; do
        [ -f "$f" ] || continue
        grep -n "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"\\($upper\\)/" "$f" | while IFS= read -r line; do
            inc=$(printf '%s\n' "$line" | sed 's/.*"\(.*\)".*/\1/')
            case " $allowed " in
                *" $inc "*) ;;
                *) echo "$f:$line" ;;
            esac
        done
    done
}

out=$(
    check 'search\|shell' "$BOARD_MAY_USE" board/*.h board/*.cpp
    check 'shell' "$SEARCH_MAY_USE" search/*.h search/*.cpp
    # The service headers themselves: only other services (or nothing) of the shell.
    # The search tables board/ uses include nothing of search/ but themselves and board/.
    check 'shell' "$SHELL_SERVICES" $SHELL_SERVICES
    check 'search\|shell' "search/hash.h search/phash.h $SHELL_SERVICES" search/hash.h search/phash.h
)
if [ -n "$out" ]; then
    echo "includes that point up past the allowed services:" >&2
    printf '%s\n' "$out" >&2
    exit 1
fi
echo "layers: ok"
