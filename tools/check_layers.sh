#!/bin/bash
# The folders are layers: shell/ on search/ on board/. A lower folder may reach
# only the process-wide services named below from a higher one, and those service
# headers (like the two search tables board/ uses) may reach nothing else above
# board/. The includes come from the compiler's dependency lists, so every include
# counts however it is spelled and however deep it lies. The rest of shell/ is the
# top layer and free. Fails, listing each file and what it reaches, on any other.
# Usage: tools/check_layers.sh [ROOT]   (ROOT defaults to this checkout)
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"
CXX=${CXX:-g++}
FLAGS="-std=c++17 -fopenmp -I."

# What a lower folder may reach from above.
SHELL_SERVICES="shell/console.h shell/options.h shell/input.h shell/basic_stuff.h shell/stringtools.h"
SEARCH_TABLES="search/hash.h search/phash.h"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The files whose dependencies are checked.
{
    find board search -type f \( -name '*.h' -o -name '*.cpp' \)
    for f in $SHELL_SERVICES; do if [ -f "$f" ]; then echo "$f"; fi; done
} | sort -u >"$tmp/files"

# One rule "x.o: FILE DEP DEP ..." per file, with every header it reaches; in
# parallel batches, each to a file of its own.
if ! xargs -r -n 8 -P 4 sh -c 'out=$(mktemp "$0/dep.XXXXXX") && cxx=$1 && shift && exec "$cxx" -MM '"$FLAGS"' -x c++ "$@" >"$out"' \
        "$tmp" "$CXX" <"$tmp/files"; then
    echo "check_layers: the compiler could not follow every include" >&2
    exit 1
fi

# "FILE DEP" pairs, the dependency's path made canonical relative to the root.
cat "$tmp"/dep.* | sed -e ':a' -e '/\\$/N' -e 's/\\\n//' -e 'ta' \
    | awk '{ for (i = 3; i <= NF; i++) print $2, $i }' >"$tmp/pairs"
awk '{ print $2 }' "$tmp/pairs" | sort -u >"$tmp/deps"
xargs -r realpath -m --relative-to=. -- <"$tmp/deps" | paste -d' ' "$tmp/deps" - >"$tmp/canon"

# FILE HEADER for every header above the file's layer that it may not reach.
awk -v services="$SHELL_SERVICES" -v tables="$SEARCH_TABLES" '
    BEGIN {
        n = split(services, s, " "); for (i = 1; i <= n; i++) service[s[i]] = 1
        n = split(tables, s, " "); for (i = 1; i <= n; i++) table[s[i]] = 1
    }
    FILENAME == ARGV[1] { canon[$1] = $2; next }
    {
        f = $1; d = canon[$2]
        # board/, the services and the tables board/ uses: nothing above board/ but those.
        low = f ~ /^board\// || (f in service) || (f in table)
        if (d ~ /^shell\// && !(d in service) && (low || f ~ /^search\//)) print f, d
        else if (d ~ /^search\// && !(d in table) && low) print f, d
    }' "$tmp/canon" "$tmp/pairs" | sort -u >"$tmp/bad"

if [ ! -s "$tmp/bad" ]; then
    echo "layers: ok"
    exit 0
fi

# Name the direct include each offending header comes through: the compiler's
# include tree (-H) lists every header once, nested under the one that pulled it in.
awk '{ print $1 }' "$tmp/bad" | sort -u \
    | xargs -r -n 1 -P 4 sh -c '"$0" -E -H '"$FLAGS"' -x c++ "$1" -o /dev/null 2>&1 >/dev/null | sed "s|^|$1 |"' "$CXX" \
    >"$tmp/trees" 2>&1 || true
echo "files that reach past the allowed services above their layer:" >&2
awk '
    # a/./b/../c -> a/c (the tree names project headers relative to the root)
    function canon(p,   n, i, k, part, out) {
        n = split(p, part, "/"); k = 0
        for (i = 1; i <= n; i++) {
            if (part[i] == "." || part[i] == "") continue
            if (part[i] == ".." && k > 0 && out[k] != "..") { k--; continue }
            out[++k] = part[i]
        }
        p = ""; for (i = 1; i <= k; i++) p = p (i > 1 ? "/" : "") out[i]
        return p
    }
    FILENAME == ARGV[1] {
        if ($2 !~ /^\.+$/ || $3 ~ /^\//) next
        h = canon($3)
        if ($2 == ".") top[$1] = h
        if (!(($1, h) in via)) via[$1, h] = top[$1]
        next
    }
    {
        v = via[$1, $2]
        print $1 ": " $2 (v != "" && v != $2 ? " (through " v ")" : "")
    }' "$tmp/trees" "$tmp/bad" >&2
exit 1
