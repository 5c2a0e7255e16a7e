// The pieces the generators build their lists from, shared by the board's routines
// (the evasions take their scan orders from here) and the move picker's knight and
// king captures, so that all push captures alike.
#pragma once
#include <cstdint>

#include "board/board.h"

// Appends to a list through a count held in a register; the list's count is written
// back when the routine ends, whatever way it ends. Full lists drop further moves.
class Appender {
public:
    explicit Appender(MoveStack& list) : l(list), c(list.count) {}
    ~Appender() { l.count = c; }
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;
    void push(const Move& m) {
        if (c < MOVESTACK_SIZE) l.moves[c++] = m;
    }

private:
    MoveStack& l;
    int c;
};

// The order in which a routine takes the squares of a set: from h1 towards a8, or
// from a8 towards h1. The move picker keeps the first of equal scores, so these
// orders break the search's ties: White and Black scan differently, and each routine
// names its own orders rather than mirroring the other colour's.
enum Scan { HIGH_FIRST, LOW_FIRST };

template <Scan S>
inline int popNext(uint64_t& b) {
    return S == HIGH_FIRST ? popHigh(b) : popLow(b);
}

// Captures from `from` of the enemy men on t. False at the enemy king (a set-up
// position where the side not to move is in check): the routine stops there.
template <int US, Scan S>
inline bool pushCaptures(Appender& l, const Board& b, int from, int piece, uint64_t t) {
    while (t) {
        int to = popNext<S>(t);
        int x = b.pieceOn<XSIDE(US)>(to);
        if (x == KING) return false;
        l.push(captureMove(from, to, piece, x));
    }
    return true;
}
