#include <algorithm>
#include <ostream>

#include "board/board.h"
#include "search/search.h"
#include "shell/basic_stuff.h"
#include "shell/console.h"

namespace {

template <int US>
uint64_t perftT(Board* b, int depth, int ply) {
    constexpr int THEM = XSIDE(US);
    const bool inCheck = b->kingAttacked(US);
    if (inCheck) b->genKingEvasions(ply);
    else b->gen(ply, true);
    const MoveStack& list = b->moveStacks[ply];
    const int n = list.count;
    // Evasions are legal as generated; otherwise only the moves that may expose
    // the king need the test after making them.
    const uint64_t pinned = inCheck ? 0 : b->pinnedMen<US>();
    uint64_t count = 0;  // a local: stores to the bitboards cannot touch it
    for (int i = 0; i < n; ++i) {
        const Move m = list.moves[i];
        b->makeFor<US>(m);
        if (!inCheck && Board::mayExposeKing(m, pinned) && !b->positionLegal()) {
            b->takebackFor<US>(m);
            continue;
        }
        if (depth == 1) ++count;
        else count += perftT<THEM>(b, depth - 1, ply + 1);
        b->takebackFor<US>(m);
    }
    return count;
}

}  // namespace

int Search::perft(int depth, int ply) {
    if (depth == 0) {
        ++nodes;
        return 0;
    }
    Board* b = board;
    // The lines must stay inside the move lists and the game history.
    if (depth < 0 || ply + depth > MAX_PLY || b->plyCount + depth > HISTORY_SIZE) return 0;
    nodes += b->side == WHITE ? perftT<WHITE>(b, depth, ply) : perftT<BLACK>(b, depth, ply);
    return 0;
}

void Search::run_perft(int depth) {
    if (depth < 0 || depth > MAX_PLY || board->plyCount + depth > HISTORY_SIZE) {
        tout << "PERFT ... DEPTH " << depth << " OUT OF RANGE (0 .. "
             << std::min(MAX_PLY, HISTORY_SIZE - board->plyCount) << ")" << std::endl;
        return;
    }
    nodes = 0;
    startTime = time_in_ms();
    perft(depth, 0);
    double seconds = elapsedMs() / 1000.0;
    tout << "PERFT ... DEPTH = " << depth << std::endl;
    tout << std::endl;
    tout << "NODES       = " << nodes << std::endl;
    tout << "TIME USED   = " << seconds << std::endl;
    // No time measured: report a rate of 0 rather than dividing by zero.
    tout << "NODES/SEC   = " << (seconds > 0 ? static_cast<double>(nodes) / seconds : 0.0) << std::endl;
    tout << std::endl;
}
