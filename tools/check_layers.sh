#!/bin/bash
# The folders are layers: shell/ on search/ on board/. A lower folder may reach
# only the process-wide services named below from a higher one, and those service
# headers (like the two search tables board/ uses) may reach nothing else above
# board/. The check sees what the build compiles: the sources and flags come from
# the compile commands CMake exports, the headers of board/ and search/ are
# preprocessed with the flags of their folder's sources, and the includes come
# from the compiler's full dependency lists (-M: a system-header pragma hides
# nothing), each taken by its real path, so an include counts however it is
# spelled, however deep it lies and whatever link leads to it. The rest of shell/
# is the top layer and free. Fails, listing each file and what it reaches, on any
# other.
# Usage: tools/check_layers.sh [ROOT [BUILD]]
#   ROOT defaults to this checkout. BUILD is a CMake build directory of ROOT; it is
#   configured first (made if missing), so its compile commands are current. Without
#   one a throw-away Release configuration is used, the build `make` makes.
set -euo pipefail
root=${1:-$(dirname "$0")/..}
[ $# -lt 2 ] || { mkdir -p "$2" && set -- "$1" "$(cd "$2" && pwd)"; }
cd "$root"
here=$(pwd -P)

# What a lower folder may reach from above.
SHELL_SERVICES="shell/console.h shell/options.h shell/input.h shell/basic_stuff.h shell/stringtools.h"
SEARCH_TABLES="search/hash.h search/phash.h"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ $# -ge 2 ]; then
    build=$2
    config=()
else
    build=$tmp/build
    config=(-DCMAKE_BUILD_TYPE=Release)
fi
if ! cmake -S . -B "$build" "${config[@]}" >"$tmp/configure.log" 2>&1; then
    cat "$tmp/configure.log" >&2
    echo "check_layers: the build could not be configured" >&2
    exit 1
fi
commands=$build/compile_commands.json
[ -f "$commands" ] || { echo "check_layers: $commands missing" >&2; exit 1; }

# A path relative to the root, as given (the name the build uses); "" if outside.
inside() {
    case $1 in
        "$here"/*) printf '%s\n' "${1#"$here"/}" ;;
        "$PWD"/*) printf '%s\n' "${1#"$PWD"/}" ;;
        /*) ;;
        *) printf '%s\n' "$1" ;;
    esac
}

# directory, command and file of every compile command, a line each, the JSON
# strings unescaped.
awk '
    function unescape(s,   out, i, c) {
        out = ""
        for (i = 1; i <= length(s); i++) {
            c = substr(s, i, 1)
            if (c == "\\") { i++; c = substr(s, i, 1) }
            out = out c
        }
        return out
    }
    match($0, /^ *"(directory|command|file)": "/) {
        key = $0; sub(/^ *"/, "", key); sub(/".*/, "", key)
        val = $0; sub(/^ *"[a-z]*": "/, "", val); sub(/",?$/, "", val)
        print key "\t" unescape(val)
    }' "$commands" >"$tmp/entries"

# One script per checked file, run.N, that runs its compiler from its directory with
# its flags on it; arguments given to the script go before the file. The list: N FILE.
# flags.FOLDER holds the directory and flags of a source of that folder, for its headers.
n=0
: >"$tmp/list"
write_script() {  # N FILE FLAGS-FILE
    { cat "$3"; printf ' "$@" -x c++ %q\n' "$2"; } >"$tmp/run.$1"
}
while IFS=$'\t' read -r key val; do
    case $key in
        directory) dir=$val ;;
        command) cmd=$val ;;
        file)
            name=$(inside "$val")
            case $name in board/*|search/*|shell/*) ;; *) continue ;; esac
            # The command as the build runs it, less what names its output and input.
            eval "words=($cmd)"
            args=()
            skip=0
            for w in "${words[@]}"; do
                if [ $skip = 1 ]; then skip=0; continue; fi
                case $w in
                    -o|-MF|-MT|-MQ) skip=1 ;;
                    # a warning of the preprocessor is no fault of the layers
                    -c|-MD|-MMD|-Werror|-Werror=*|"$val") ;;
                    *) args+=("$w") ;;
                esac
            done
            { printf 'cd %q && exec' "$dir"; printf ' %q' "${args[@]}"; } >"$tmp/flags"
            folder=${name%%/*}
            [ -f "$tmp/flags.$folder" ] || cp "$tmp/flags" "$tmp/flags.$folder"
            case $name in shell/*) continue ;; esac
            n=$((n + 1))
            write_script "$n" "$val" "$tmp/flags"
            echo "$n $name" >>"$tmp/list"
            ;;
    esac
done <"$tmp/entries"

# The headers: those of board/ and search/ (links too) and the service headers, each
# with the flags of its folder's sources.
{
    find board search \( -type f -o -type l \) -name '*.h'
    for f in $SHELL_SERVICES; do echo "$f"; done
} | sort -u | while read -r h; do
    [ -f "$h" ] || continue
    folder=${h%%/*}
    [ -f "$tmp/flags.$folder" ] || { echo "check_layers: no compile command in $folder/ for $h" >&2; exit 1; }
    n=$(($(wc -l <"$tmp/list") + 1))
    write_script "$n" "$here/$h" "$tmp/flags.$folder"
    echo "$n $h" >>"$tmp/list"
done

# One rule "FILE: DEP DEP ..." per file, with every header it reaches, system ones
# included; in parallel.
if ! awk '{ print $1 }' "$tmp/list" \
        | xargs -r -n 1 -P 3 sh -c 'exec bash "$0/run.$1" -E -M -MT "$1" -MF "$0/dep.$1"' "$tmp"; then
    echo "check_layers: the compiler could not follow every include" >&2
    exit 1
fi

# "FILE DEP" pairs, DEP by its real path relative to the root; dependencies outside
# the repository dropped.
cat "$tmp"/dep.* | sed -e ':a' -e '/\\$/N' -e 's/\\\n//' -e 'ta' \
    | awk '{ sub(/:$/, "", $1); for (i = 2; i <= NF; i++) print $1, $i }' >"$tmp/idpairs"
awk '{ print $2 }' "$tmp/idpairs" | sort -u >"$tmp/deps"
(cd "$build" && xargs -r realpath -m -- <"$tmp/deps") | paste -d' ' "$tmp/deps" - >"$tmp/real"
awk -v here="$here/" '
    FILENAME == ARGV[1] { if (index($2, here) == 1) canon[$1] = substr($2, length(here) + 1); next }
    FILENAME == ARGV[2] { name[$1] = $2; next }
    ($2 in canon) { print name[$1], canon[$2] }' "$tmp/real" "$tmp/list" "$tmp/idpairs" >"$tmp/pairs"

# FILE HEADER for every header above the file's layer that it may not reach.
awk -v services="$SHELL_SERVICES" -v tables="$SEARCH_TABLES" '
    BEGIN {
        n = split(services, s, " "); for (i = 1; i <= n; i++) service[s[i]] = 1
        n = split(tables, s, " "); for (i = 1; i <= n; i++) table[s[i]] = 1
    }
    {
        f = $1; d = $2
        # board/, the services and the tables board/ uses: nothing above board/ but those.
        low = f ~ /^board\// || (f in service) || (f in table)
        if (d ~ /^shell\// && !(d in service) && (low || f ~ /^search\//)) print f, d
        else if (d ~ /^search\// && !(d in table) && low) print f, d
    }' "$tmp/pairs" | sort -u >"$tmp/bad"

if [ ! -s "$tmp/bad" ]; then
    echo "layers: ok"
    exit 0
fi

# Name the direct include each offending header comes through: the compiler's
# include tree (-H) lists every header once, nested under the one that pulled it in.
awk 'FILENAME == ARGV[1] { id[$2] = $1; next } { print id[$1] }' "$tmp/list" "$tmp/bad" | sort -u \
    | xargs -r -n 1 -P 3 sh -c 'bash "$0/run.$1" -E -H -o /dev/null 2>"$0/tree.$1" >/dev/null || true' "$tmp"
# FILE DEPTH HEADER, a header of the repository by its real path relative to the root.
for t in "$tmp"/tree.*; do
    id=${t##*.}
    sed -n "s|^\(\.\.*\) |$id \1 |p" "$t"
done | awk '{ print $1, length($2), $3 }' >"$tmp/idtrees"
awk '{ print $3 }' "$tmp/idtrees" | sort -u >"$tmp/treedeps"
(cd "$build" && xargs -r realpath -m -- <"$tmp/treedeps") | paste -d' ' "$tmp/treedeps" - >"$tmp/treereal"
awk -v here="$here/" '
    FILENAME == ARGV[1] { if (index($2, here) == 1) canon[$1] = substr($2, length(here) + 1); next }
    FILENAME == ARGV[2] { name[$1] = $2; next }
    { print name[$1], $2, ($3 in canon) ? canon[$3] : $3 }' "$tmp/treereal" "$tmp/list" "$tmp/idtrees" >"$tmp/trees"
echo "files that reach past the allowed services above their layer:" >&2
awk '
    FILENAME == ARGV[1] {
        # the direct include of a header in the tree is the last one at depth 1
        if ($2 == 1) top[$1] = $3
        if (!(($1, $3) in via)) via[$1, $3] = top[$1]
        next
    }
    {
        v = via[$1, $2]
        print $1 ": " $2 (v != "" && v != $2 ? " (through " v ")" : "")
    }' "$tmp/trees" "$tmp/bad" >&2
exit 1
