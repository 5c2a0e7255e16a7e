#!/bin/sh
# Plays a short match of dral against another engine under the real xboard GUI in
# a virtual X server, then reports the score, illegal moves, protocol errors and
# losses on time.
#
# Needs: xboard, xvfb (xvfb-run) and an opponent, e.g. Debian's fairymax or phalanx:
#   apt-get install -y xboard xvfb fairymax phalanx
#
# Usage: tools/xboard_match.sh [dral-binary] [kedb.kpk]
# Environment: GAMES (20), MPS (40 moves per control), TC (0:20 minutes per
# control), INC (0 s), OPPONENT (fairymax; a command with its arguments, e.g.
# "phalanx -b- -l-"), OPENINGS (tools/openings.pgn: each game of the file is
# played twice, once with either colour; "" starts every game from the initial
# position), PONDER (false), TIMEOUT (seconds for the whole xboard run; default
# 8 full clocks per game plus a minute), OUT (a fresh directory for the games,
# the xboard debug file and the engines' working directories).
#
# tools/openings.pgn: ten lines of nine or ten plies, evenly spaced through the
# ECO classification file that comes with pgn-extract.
# Exit status: 0 when the match was played without illegal moves, protocol
# errors and losses on time; 1 otherwise; 2 when it could not be played.

set -u

BIN=${1:-build/dral}
KEDB=${2:-$(dirname "$BIN")/kedb.kpk}
GAMES=${GAMES:-20}
MPS=${MPS:-40}
TC=${TC:-0:20}
INC=${INC:-0}
OPPONENT=${OPPONENT:-fairymax}
OPENINGS=${OPENINGS-$(dirname "$0")/openings.pgn}
PONDER=${PONDER:-false}
OUT=${OUT:-$(mktemp -d /tmp/xboard_match.XXXXXX)}

# The opponent's first word is its program, the rest its arguments.
OPP_NAME=${OPPONENT%% *}
OPP_ARGS=${OPPONENT#"$OPP_NAME"}
XBOARD=$(command -v xboard || echo /usr/games/xboard)
OPP=$(command -v "$OPP_NAME" || echo "/usr/games/$OPP_NAME")
for f in "$XBOARD" "$OPP" "$BIN" "$KEDB" ${OPENINGS:+"$OPENINGS"}; do
    if [ ! -e "$f" ]; then
        echo "missing: $f" >&2
        exit 2
    fi
done
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "missing: xvfb-run" >&2
    exit 2
fi

BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
set --
if [ -n "$OPENINGS" ]; then
    OPENINGS=$(cd "$(dirname "$OPENINGS")" && pwd)/$(basename "$OPENINGS")
    set -- -loadGameFile "$OPENINGS" -loadGameIndex -2 -timeDelay 0
fi

# A control of TC minutes ("m" or "m:ss"): a game that runs past eight of them on
# both clocks has hung.
if [ -z "${TIMEOUT:-}" ]; then
    tc_s=$(echo "$TC" | awk -F: '{ print $1 * 60 + $2 }')
    TIMEOUT=$((GAMES * (16 * tc_s + 30 * INC * MPS / 10) + 60))
fi
mkdir -p "$OUT/dral" "$OUT/opponent" "$OUT/home"
cp "$KEDB" "$OUT/dral/kedb.kpk"
PGN=$OUT/games.pgn
DEBUG=$OUT/xboard.debug
rm -f "$PGN" "$DEBUG"

echo "match: dral vs $OPPONENT, $GAMES games, $MPS moves in $TC + $INC s, output in $OUT"
echo "openings: ${OPENINGS:-initial position}; pondering: $PONDER; bound: $TIMEOUT s"

# xboard keeps its settings in HOME; a private one leaves the user's alone.
HOME=$OUT/home timeout -k 10 "$TIMEOUT" xvfb-run -a "$XBOARD" \
    -fcp "$BIN -xboard" -fd "$OUT/dral" \
    -scp "$OPP$OPP_ARGS" -sd "$OUT/opponent" \
    -matchGames "$GAMES" -mps "$MPS" -tc "$TC" -inc "$INC" "$@" \
    -autoCallFlag true -testClaims true -ponderNextMove "$PONDER" \
    -saveGameFile "$PGN" -debugMode true -nameOfDebugFile "$DEBUG" \
    -noGUI -popupExitMessage false -popupMoveErrors false \
    -saveSettingsOnExit false -soundProgram true >"$OUT/xboard.out" 2>&1
status=$?
if [ "$status" -eq 124 ]; then
    echo "xboard did not finish within $TIMEOUT s: the games saved so far are scored"
fi

if [ ! -s "$PGN" ]; then
    echo "no games were saved (xboard exit status $status); see $OUT/xboard.out" >&2
    exit 2
fi

# Per game: colours, result and xboard's closing comment; scored from dral's view.
# Illegal moves and time losses are counted for dral only: the opponent's are its own.
awk '
    function finish() {
        if (res == "") return
        dw = (white ~ /Dral/); db = (black ~ /Dral/)
        if (!dw && !db) { res = ""; return }
        games++
        end = ""
        if (match(text, /\{[^}]*\} *(1-0|0-1|1\/2-1\/2|\*) *$/)) end = substr(text, RSTART, RLENGTH)
        lost = (res == "1-0" && db) || (res == "0-1" && dw)
        if (res == "1/2-1/2") { draws++; points += 0.5 }
        else if ((res == "1-0" && dw) || (res == "0-1" && db)) { wins++; points += 1 }
        else if (lost) losses++
        else other++
        if (lost && end ~ /[Ii]llegal/) illegal++
        if (lost && end ~ /on time|out of time|forfeit/) ontime++
        if (!lost && end ~ /[Ii]llegal/ && end !~ /[Ff]alse/) oppillegal++
        printf "  game %2d  %-8s %-8s %s\n", games, (dw ? "dral" : "opponent"), (dw ? "opponent" : "dral"), end
        res = ""; text = ""
    }
    /^\[Event / { finish() }
    /^\[White "/ { white = $0 }
    /^\[Black "/ { black = $0 }
    /^\[Result "/ { split($0, r, "\""); res = r[2] }
    !/^\[/ { text = text " " $0 }
    END {
        finish()
        printf "games: %d  dral: +%d -%d =%d  unfinished %d  score %.1f/%d\n",
            games, wins, losses, draws, other, points, games
        printf "illegal=%d ontime=%d oppillegal=%d games=%d\n", illegal, ontime, oppillegal, games > "/dev/stderr"
    }' "$PGN" 2>"$OUT/counts"
eval "$(sed 's/ /; /g' "$OUT/counts")"

# Our engine's complaints about what the GUI sent, features the GUI refused, and
# the GUI's complaints about our engine. Informational commands that need no
# answer (computer, name, result, ...) are not part of the engine's protocol; its
# "unknown command" reply to them is harmless and not counted.
INFO='computer\|name\|rating\|ics\|result\|nps\|cores\|memory\|egtpath\|option'
proto_dral=$(grep '^[0-9]* *<first *: *\(Error\|Illegal move\)' "$DEBUG" 2>/dev/null |
    grep -vc "Error (unknown command): \($INFO\)\( \|\$\)")
proto_rej=$(grep -c '^[0-9]* *>first *: *rejected' "$DEBUG" 2>/dev/null)
proto_gui=$(grep -ci 'first[^:]*:.*\(crash\|exited\|not responding\)' "$DEBUG" 2>/dev/null)
protocol=$((proto_dral + proto_rej + proto_gui))

echo "illegal moves: $illegal"
echo "protocol errors: $protocol"
echo "losses on time: $ontime"
if [ "$protocol" -gt 0 ]; then
    grep '^[0-9]* *\(<first *: *\(Error\|Illegal move\)\|>first *: *rejected\)' "$DEBUG" |
        grep -v "Error (unknown command): \($INFO\)\( \|\$\)" | head -5
fi
if [ "$games" -lt "$GAMES" ]; then
    echo "only $games of $GAMES games were saved"
    protocol=$((protocol + 1))
fi

if [ "$illegal" -eq 0 ] && [ "$protocol" -eq 0 ] && [ "$ontime" -eq 0 ]; then
    echo "RESULT: clean"
    exit 0
fi
echo "RESULT: problems found (games in $PGN, log in $DEBUG)"
exit 1
