// Make and take back, in the header so the search and perft loops inline them.
// board/board.h includes it at its end; the include below lets it also compile on
// its own, as the build's check of every header does.
#pragma once
#include "board/board.h"

// Saves what a take back of m needs at the current ply and steps to the next one.
__attribute__((always_inline)) inline void Board::pushHistory(const Move& m) {
    int n = plyCount;
    HistoryEntry& h = history.entries[n];
    h.move = m;
    h.counters = counters;
    history.z1Keys[n] = z1;
    plyCount = n + 1;
}

// Steps back one ply and restores the counters saved there; the entry tells the move.
__attribute__((always_inline)) inline const HistoryEntry& Board::popHistory() {
    int n = --plyCount;
    const HistoryEntry& h = history.entries[n];
    counters = h.counters;
    return h;
}

// The small steps below XOR or add and subtract in pairs, so make and take back
// share them. Always inlined: as calls they would change how the compiler inlines
// make and take back into the search and perft loops. The keys are read from the
// tables at fixed addresses, indexed by colourIndex.

// Colour C's occupancy in its four layouts, for men put on or taken off the
// squares sq (plain: their masks). A man going from a to b toggles both squares.
template <int C, class... Squares>
__attribute__((always_inline)) inline void Board::toggleOccupancy(uint64_t plain, Squares... sq) {
    pieces(C) ^= plain;
    occupied90(C) ^= (mask90[sq] | ...);
    occupied45C(C) ^= (mask45C[sq] | ...);
    occupied45AC(C) ^= (mask45AC[sq] | ...);
}

// A man of colour C put on or taken off sq (mask: its square's mask): the four
// occupancy layouts and its piece board.
template <int C>
__attribute__((always_inline)) inline void Board::toggleMan(BitBoard& board, int sq, uint64_t mask) {
    toggleOccupancy<C>(mask, sq);
    board ^= mask;
}

// Colour C's count of a kind one down; the signature loses the kind with its last man.
template <int C>
__attribute__((always_inline)) inline void Board::kindLost(int piece) {
    if (--stats.count(C, piece) == 0) stats.signature(C) &= signatureClear[piece];
}

// Colour C's count of a kind one up, and the kind in its signature.
template <int C>
__attribute__((always_inline)) inline void Board::kindGained(int piece) {
    ++stats.count(C, piece);
    stats.signature(C) |= signatureBit[piece];
}

// A man of colour C worth value off the board: the men, its kind's count and the
// material balance (White's view).
template <int C>
__attribute__((always_inline)) inline void Board::manLost(int piece, int value) {
    --stats.men(C);
    kindLost<C>(piece);
    stats.materialBalance -= (C == WHITE ? 1 : -1) * value;
}

// The same man back on the board.
template <int C>
__attribute__((always_inline)) inline void Board::manGained(int piece, int value) {
    ++stats.men(C);
    kindGained<C>(piece);
    stats.materialBalance += (C == WHITE ? 1 : -1) * value;
}

// The rook's half of a castling with the king arriving on kingTo.
template <int US>
__attribute__((always_inline)) inline void Board::toggleCastleRook(int kingTo) {
    constexpr int U = colourIndex(US);
    constexpr CastleSquares SHORT = castleSquares(US, true), LONG = castleSquares(US, false);
    const bool shortSide = kingTo == SHORT.kingTo;
    const int rf = shortSide ? SHORT.rookFrom : LONG.rookFrom;
    const int rt = shortSide ? SHORT.rookTo : LONG.rookTo;
    const uint64_t mr = squareMask[rf] | squareMask[rt];
    pieces(US, ROOK) ^= mr;
    toggleOccupancy<US>(mr, rf, rt);
    zPair ^= positionKeyPairs[U][ROOK][rf] ^ positionKeyPairs[U][ROOK][rt];
}

// The steps of a move beyond what every move does (toggleMove) that make (MAKE)
// and take back share: the same XORs either way; the counts and the king's square
// go the way asked.

// The man of kind `captured` taken on to (mTo: its mask), off the board or back on it.
template <int US, bool MAKE>
__attribute__((always_inline)) inline void Board::toggleCaptured(int captured, int to, uint64_t mTo) {
    constexpr int THEM = XSIDE(US);
    constexpr int T = colourIndex(THEM);
    zPair ^= positionKeyPairs[T][captured][to];
    if (captured == PAWN) zpPair ^= pawnKeyPairs[T][to];
    if (MAKE) manLost<THEM>(captured, pieceVal[captured]);
    else manGained<THEM>(captured, pieceVal[captured]);
    toggleMan<THEM>(pieces(THEM, captured), to, mTo);
}

// En passant's victim, the pawn of them behind to, off the board or back on it.
template <int US, bool MAKE>
__attribute__((always_inline)) inline void Board::toggleEpCapture(int to) {
    constexpr int THEM = XSIDE(US);
    constexpr int T = colourIndex(THEM);
    const int c = to - forwardStep(US);
    const uint64_t mc = squareMask[c];
    if (MAKE) manLost<THEM>(PAWN, PAWN_VALUE);
    else manGained<THEM>(PAWN, PAWN_VALUE);
    toggleMan<THEM>(pieces(THEM, PAWN), c, mc);
    zPair ^= positionKeyPairs[T][PAWN][c];
    zpPair ^= pawnKeyPairs[T][c];
}

// A promotion to the kind `promoted` on to (mTo: its mask): our pawn that toggleMove
// put there becomes the piece, or back.
template <int US, bool MAKE>
__attribute__((always_inline)) inline void Board::togglePromotion(int promoted, int to, uint64_t mTo) {
    constexpr int U = colourIndex(US);
    constexpr int SIGN = US == WHITE ? 1 : -1;  // material balance is White's view
    zPair ^= positionKeyPairs[U][PAWN][to] ^ positionKeyPairs[U][promoted][to];
    zpPair ^= pawnKeyPairs[U][to];
    // The men stay: a pawn off, a piece on.
    if (MAKE) {
        kindLost<US>(PAWN);
        kindGained<US>(promoted);
    } else {
        kindGained<US>(PAWN);
        kindLost<US>(promoted);
    }
    stats.materialBalance += (MAKE ? SIGN : -SIGN) * (pieceVal[promoted] - PAWN_VALUE);
    pieces(US, PAWN) ^= mTo;
    pieces(US, promoted) ^= mTo;
}

// What every move does, made or taken back: US's man of kind `piece` from from to to
// (mMove: both squares' masks), its key and the occupancy.
template <int US>
__attribute__((always_inline)) inline void Board::toggleMove(int piece, int from, int to, uint64_t mMove) {
    constexpr int U = colourIndex(US);
    zPair ^= positionKeyPairs[U][piece][from] ^ positionKeyPairs[U][piece][to];
    toggleOccupancy<US>(mMove, from, to);
    pieces(US, piece) ^= mMove;
}

// The rest of a capture, a pawn move or a castling (the flag byte is not 0).
template <int US, bool MAKE>
__attribute__((always_inline)) inline void Board::toggleSpecial(const Move mv, int piece, int from, int to,
                                                                uint64_t mTo) {
    constexpr int U = colourIndex(US);
    if (MAKE) {
        if (mv.isIrreversible()) {
            fifty = 0;
            ++irreversibleCount;
        } else {
            ++fifty;
        }
    }
    if (mv.isCapture()) toggleCaptured<US, MAKE>(mv.getCapturedPiece(), to, mTo);
    if (mv.isPawnMove()) {
        zpPair ^= pawnKeyPairs[U][from] ^ pawnKeyPairs[U][to];
        if (mv.isPawn2Squares()) {
            if (MAKE) ep = from + forwardStep(US);
        } else if (mv.isEpCapture()) {
            toggleEpCapture<US, MAKE>(to);
        } else if (mv.isPromotion()) {
            togglePromotion<US, MAKE>(mv.getPromPiece(), to, mTo);
        }
    } else if (piece == KING) {
        kingSquare(US) = MAKE ? to : from;
        if (mv.isCastleMove()) {
            castled(US) = MAKE ? 1 : 0;
            toggleCastleRook<US>(to);
        }
    }
}

// What every move shares comes first, so that the quiet path and the special one
// do not each load and keep it.
template <int US>
inline void Board::makeT(const Move& m) {
    const Move mv = m;  // read before the history entry is written
    const int from = mv.from(), to = mv.to(), piece = mv.getPiece();
    const uint64_t mTo = squareMask[to];

    pushHistory(mv);
    castle &= castleMask[from] & castleMask[to];
    ep = 0;
    toggleMove<US>(piece, from, to, squareMask[from] | mTo);
    side = XSIDE(US);
    if (mv.getSpecial() == 0) {
        // A quiet move of a piece.
        ++fifty;
        if (piece == KING) kingSquare(US) = to;
        return;
    }
    toggleSpecial<US, true>(mv, piece, from, to, mTo);
}

template <int US>
inline void Board::takebackT(const Move& m) {
    const Move mv = m;
    const int from = mv.from(), to = mv.to(), piece = mv.getPiece();
    const uint64_t mTo = squareMask[to];

    toggleMove<US>(piece, from, to, squareMask[from] | mTo);
    if (mv.getSpecial() == 0) {
        if (piece == KING) kingSquare(US) = from;
        return;
    }
    toggleSpecial<US, false>(mv, piece, from, to, mTo);
}

// The search's loops make and take back through these two: inlined there, they
// spare a call and the spills around it at every move.
__attribute__((always_inline)) inline void Board::makemove(const Move& m) {
    DRAL_CHECK_ON_RETURN(*this, "make");
    if (m.isNullMove()) {
        makeNull();
        return;
    }
    if (side == WHITE) makeT<WHITE>(m);
    else makeT<BLACK>(m);
}

__attribute__((always_inline)) inline void Board::takebackmove() {
    DRAL_CHECK_ON_RETURN(*this, "take back");
    side = XSIDE(side);
    const Move m = popHistory().move;
    if (m.isNullMove()) {
        z1 ^= NULL_MOVE_KEY;
        return;
    }
    if (side == WHITE) takebackT<WHITE>(m);
    else takebackT<BLACK>(m);
}

template <int US>
inline void Board::takebackFor(const Move& m) {
    DRAL_CHECK_ON_RETURN(*this, "take back");
    side = US;
    popHistory();
    takebackT<US>(m);
}
