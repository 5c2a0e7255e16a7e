/*
 * Copies a move list whole, clears and halves the history counters, finds a move in a list by its
 * squares and promotion piece, and tests whether a move is in a vector.
 */
#include "board/move.h"

#include <cstring>

MoveStack& MoveStack::operator=(const MoveStack& o) {
    if (this == &o) return *this;
    count = o.count;
    std::memcpy(moves, o.moves, sizeof moves);
    std::memcpy(score, o.score, sizeof score);
    std::memcpy(seeValue, o.seeValue, sizeof seeValue);
    killer1 = o.killer1;
    killer2 = o.killer2;
    return *this;
}

void HistHeuristic::reset() {
    for (int& c : counter) c = 0;
}

// Keeps the order of the counters while making room; only a search of hours gets here.
void HistHeuristic::halve() {
    for (int& c : counter) c /= 2;
}

Move findMove(const MoveStack& list, int from, int to, int promPiece) {
    Move key = Move::build(from, to, NO_PIECE, 0);
    key.setPromPiece(promPiece);
    for (int i = 0; i < list.count; ++i) {
        // The list entry is the left-hand side, so a promoting entry must also match promPiece;
        // any other entry matches on its squares alone.
        if (list.moves[i] == key) return list.moves[i];
    }
    return Move(0);
}

bool moveInList(const Move& m, const std::vector<Move>& v) {
    for (const Move& e : v) {
        if (e == m) return true;
    }
    return false;
}
