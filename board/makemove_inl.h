// Make and take back, in the header so the search and perft loops inline them.
// Included by board/board.h only.
#pragma once
#include "board/board.h"

// Saves what a take back of m needs at the current ply and steps to the next one.
__attribute__((always_inline)) inline void Board::pushHistory(const Move& m) {
    int n = plyCount;
    HistoryEntry& h = history.entries[n];
    h.move = m;
    h.irreversibleCount = irreversibleCount;
    h.fifty = fifty;
    h.castle = castle;
    h.ep = ep;
    history.z1Keys[n] = z1;
    plyCount = n + 1;
}

// Steps back one ply and restores the counters saved there; the entry tells the move.
__attribute__((always_inline)) inline const HistoryEntry& Board::popHistory() {
    int n = --plyCount;
    const HistoryEntry& h = history.entries[n];
    irreversibleCount = h.irreversibleCount;
    fifty = h.fifty;
    castle = h.castle;
    ep = h.ep;
    return h;
}

// The small steps below XOR or add and subtract in pairs, so make and take back
// share them. Always inlined: as calls they would change how the compiler inlines
// make and take back into the search and perft loops.

// Colour C's occupancy in its four layouts, for men put on or taken off the
// squares sq (plain: their masks). A man going from a to b toggles both squares.
template <int C, class... Squares>
__attribute__((always_inline)) inline void Board::toggleOccupancy(uint64_t plain, Squares... sq) {
    (C == WHITE ? wPieces : bPieces) ^= plain;
    (C == WHITE ? wPiec90C : bPiec90C) ^= (mask90[sq] | ...);
    (C == WHITE ? wPiec45C : bPiec45C) ^= (mask45C[sq] | ...);
    (C == WHITE ? wPiec45AC : bPiec45AC) ^= (mask45AC[sq] | ...);
}

// A man of colour C put on or taken off sq (mask: its square's mask): the four
// occupancy layouts and its piece board.
template <int C>
__attribute__((always_inline)) inline void Board::toggleMan(BitBoard& pieces, int sq, uint64_t mask) {
    toggleOccupancy<C>(mask, sq);
    pieces ^= mask;
}

// Colour C's count of a kind one down; the signature loses the kind with its last man.
template <int C>
__attribute__((always_inline)) inline void Board::kindLost(int piece) {
    if (--stats.count(C, piece) == 0)
        (C == WHITE ? stats.wSignature : stats.bSignature) &= signatureClear[piece];
}

// Colour C's count of a kind one up, and the kind in its signature.
template <int C>
__attribute__((always_inline)) inline void Board::kindGained(int piece) {
    ++stats.count(C, piece);
    (C == WHITE ? stats.wSignature : stats.bSignature) |= signatureBit[piece];
}

// A man of colour C worth value off the board: the men, its kind's count and the
// material balance (White's view).
template <int C>
__attribute__((always_inline)) inline void Board::manLost(int piece, int value) {
    --(C == WHITE ? stats.nWhitePieces : stats.bBlackPieces);
    kindLost<C>(piece);
    stats.materialBalance -= (C == WHITE ? 1 : -1) * value;
}

// The same man back on the board.
template <int C>
__attribute__((always_inline)) inline void Board::manGained(int piece, int value) {
    ++(C == WHITE ? stats.nWhitePieces : stats.bBlackPieces);
    kindGained<C>(piece);
    stats.materialBalance += (C == WHITE ? 1 : -1) * value;
}

// The rook's half of a castling with the king arriving on kingTo.
template <int US>
__attribute__((always_inline)) inline void Board::toggleCastleRook(int kingTo) {
    constexpr int U1 = US == WHITE ? 0 : 1;
    constexpr CastleSquares SHORT = castleSquares(US, true), LONG = castleSquares(US, false);
    const bool shortSide = kingTo == SHORT.kingTo;
    const int rf = shortSide ? SHORT.rookFrom : LONG.rookFrom;
    const int rt = shortSide ? SHORT.rookTo : LONG.rookTo;
    const uint64_t mr = squareMask[rf] | squareMask[rt];
    (US == WHITE ? wRooks : bRooks) ^= mr;
    toggleOccupancy<US>(mr, rf, rt);
    zPair ^= tt->keyPairs[U1][ROOK][rf] ^ tt->keyPairs[U1][ROOK][rt];
}

// The steps of a move other than a quiet piece move that make (MAKE) and take
// back share: the same XORs either way; the counts and the king's square go the
// way asked. Small steps rather than one shared body: a shared pawn step, or the
// whole slow path as one, makes the compiler lay out take back worse (perft
// about 1% more instructions).

// The man captured on to (mTo: its mask), of kind X, off the board or back on it.
template <int US, bool MAKE>
__attribute__((always_inline)) inline void Board::toggleCaptured(const KeyPairs& KP, const PawnKeyPairs& PKP, int X,
                                                                 int to, uint64_t mTo) {
    constexpr int THEM = XSIDE(US);
    constexpr int T1 = US == WHITE ? 1 : 0;  // key pairs of them
    zPair ^= KP[T1][X][to];
    if (X == PAWN) {
        zpPair ^= PKP[T1][to];
    }
    if (MAKE) manLost<THEM>(X, pieceVal[X]);
    else manGained<THEM>(X, pieceVal[X]);
    toggleMan<THEM>(*pieceBoards[THEM][X], to, mTo);
}

// En passant's victim, the pawn of them behind to, off the board or back on it;
// our pawn's key on to.
template <int US, bool MAKE>
__attribute__((always_inline)) inline void Board::toggleEpCapture(const KeyPairs& KP, const PawnKeyPairs& PKP,
                                                                  int to) {
    constexpr int THEM = XSIDE(US);
    constexpr int U1 = US == WHITE ? 0 : 1;
    constexpr int T1 = U1 ^ 1;
    const int c = to - forwardStep(US);
    const uint64_t mc = squareMask[c];
    if (MAKE) manLost<THEM>(PAWN, PAWN_VALUE);
    else manGained<THEM>(PAWN, PAWN_VALUE);
    toggleMan<THEM>(US == WHITE ? bPawns : wPawns, c, mc);
    zPair ^= KP[T1][PAWN][c];
    zpPair ^= PKP[T1][c];
    zPair ^= KP[U1][PAWN][to];
}

// A promotion to Q on to (mTo: its mask): our pawn there becomes the piece, or back.
template <int US, bool MAKE>
__attribute__((always_inline)) inline void Board::togglePromotion(const KeyPairs& KP, const PawnKeyPairs& PKP, int Q,
                                                                  int to, uint64_t mTo) {
    constexpr int U1 = US == WHITE ? 0 : 1;
    constexpr int SIGN = US == WHITE ? 1 : -1;  // material balance is White's view
    zPair ^= KP[U1][Q][to];
    zpPair ^= PKP[U1][to];
    // The men stay: a pawn off, a piece on.
    if (MAKE) {
        kindLost<US>(PAWN);
        kindGained<US>(Q);
    } else {
        kindGained<US>(PAWN);
        kindLost<US>(Q);
    }
    stats.materialBalance += (MAKE ? SIGN : -SIGN) * (pieceVal[Q] - PAWN_VALUE);
    (US == WHITE ? wPawns : bPawns) ^= mTo;
    *pieceBoards[US][Q] ^= mTo;
}

// A piece P of US other than a pawn from from to to; a king's castling moves its rook too.
template <int US, bool MAKE>
__attribute__((always_inline)) inline void Board::togglePieceMove(const KeyPairs& KP, const Move mv, int P, int from,
                                                                  int to, uint64_t mFrom, uint64_t mTo) {
    constexpr int U1 = US == WHITE ? 0 : 1;
    zPair ^= KP[U1][P][to];
    *pieceBoards[US][P] ^= mFrom | mTo;
    if (P == KING) {
        (US == WHITE ? wKingSquare : bKingSquare) = MAKE ? to : from;
        if (mv.isCastleMove()) {
            (US == WHITE ? wCastled : bCastled) = MAKE ? 1 : 0;
            toggleCastleRook<US>(to);
        }
    }
}

template <int US>
inline void Board::makeT(const Move& m) {
    constexpr int U1 = US == WHITE ? 0 : 1;  // key pairs of us
    const auto& KP = tt->keyPairs;
    const auto& PKP = ptt->keyPairs;

    const Move mv = m;  // read before the history entry is written
    const int from = mv.from(), to = mv.to(), P = mv.getPiece();

    pushHistory(m);

    castle &= castleMask[from] & castleMask[to];
    const uint64_t mFrom = squareMask[from], mTo = squareMask[to];
    if (mv.getSpecial() == 0 && P != KING) {
        // The common case, a quiet move of a knight, bishop, rook or queen.
        ++fifty;
        ep = 0;
        zPair ^= KP[U1][P][from] ^ KP[U1][P][to];
        toggleOccupancy<US>(mFrom | mTo, from, to);
        *pieceBoards[US][P] ^= mFrom | mTo;
        side = XSIDE(side);
        return;
    }
    if (mv.isIrreversible()) {
        fifty = 0;
        ++irreversibleCount;
    } else {
        ++fifty;
    }
    ep = mv.isPawn2Squares() ? from + forwardStep(US) : 0;

    zPair ^= KP[U1][P][from];
    toggleOccupancy<US>(mFrom | mTo, from, to);
    if (mv.isCapture()) toggleCaptured<US, true>(KP, PKP, mv.getCapturedPiece(), to, mTo);
    if (mv.isPawnMove()) {
        (US == WHITE ? wPawns : bPawns) ^= mFrom | mTo;
        zpPair ^= PKP[U1][from] ^ PKP[U1][to];
        if (mv.isEpCapture()) toggleEpCapture<US, true>(KP, PKP, to);
        else if (mv.isPromotion()) togglePromotion<US, true>(KP, PKP, mv.getPromPiece(), to, mTo);
        else zPair ^= KP[U1][PAWN][to];
    } else {
        togglePieceMove<US, true>(KP, mv, P, from, to, mFrom, mTo);
    }
    side = XSIDE(side);
}

template <int US>
inline void Board::takebackT(const Move& m) {
    constexpr int U1 = US == WHITE ? 0 : 1;
    const auto& KP = tt->keyPairs;
    const auto& PKP = ptt->keyPairs;

    const Move mv = m;
    const int from = mv.from(), to = mv.to(), P = mv.getPiece();
    const uint64_t mFrom = squareMask[from], mTo = squareMask[to];

    if (mv.getSpecial() == 0 && P != KING) {
        zPair ^= KP[U1][P][from] ^ KP[U1][P][to];
        toggleOccupancy<US>(mFrom | mTo, from, to);
        *pieceBoards[US][P] ^= mFrom | mTo;
        return;
    }
    zPair ^= KP[U1][P][from];
    toggleOccupancy<US>(mFrom | mTo, from, to);
    if (mv.isCapture()) toggleCaptured<US, false>(KP, PKP, mv.getCapturedPiece(), to, mTo);
    if (mv.isPawnMove()) {
        (US == WHITE ? wPawns : bPawns) ^= mFrom | mTo;
        zpPair ^= PKP[U1][from] ^ PKP[U1][to];
        if (mv.isEpCapture()) toggleEpCapture<US, false>(KP, PKP, to);
        else if (mv.isPromotion()) togglePromotion<US, false>(KP, PKP, mv.getPromPiece(), to, mTo);
        else zPair ^= KP[U1][PAWN][to];
    } else {
        togglePieceMove<US, false>(KP, mv, P, from, to, mFrom, mTo);
    }
}

inline void Board::makemove(const Move& m) {
    if (m.isNullMove()) {
        makeNull();
        return;
    }
    if (side == WHITE) makeT<WHITE>(m);
    else makeT<BLACK>(m);
}

inline void Board::takebackmove() {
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
    side = US;
    popHistory();
    takebackT<US>(m);
}
