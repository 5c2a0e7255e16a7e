// Make and take back, in the header so the search and perft loops inline them.
// Included by board/board.h only.
#pragma once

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
    if (--stats.slot[piece + (C == WHITE ? 0 : 7)] == 0)
        (C == WHITE ? stats.wSignature : stats.bSignature) &= signatureClear[piece];
}

// Colour C's count of a kind one up, and the kind in its signature.
template <int C>
__attribute__((always_inline)) inline void Board::kindGained(int piece) {
    ++stats.slot[piece + (C == WHITE ? 0 : 7)];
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

template <int US>
inline void Board::makeT(const Move& m) {
    constexpr int THEM = XSIDE(US);
    constexpr int U1 = US == WHITE ? 0 : 1;    // key pairs of us
    constexpr int T1 = U1 ^ 1;                 // and of them
    constexpr int SIGN = US == WHITE ? 1 : -1;  // material balance is White's view
    BitBoard& uPawns = US == WHITE ? wPawns : bPawns;
    BitBoard& tPawns = US == WHITE ? bPawns : wPawns;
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
    ep = mv.isPawn2Squares() ? (US == WHITE ? from - 8 : from + 8) : 0;

    zPair ^= KP[U1][P][from];
    toggleOccupancy<US>(mFrom | mTo, from, to);

    if (mv.isCapture()) {
        const int X = mv.getCapturedPiece();
        zPair ^= KP[T1][X][to];
        if (X == PAWN) {
            zpPair ^= PKP[T1][to];
        }
        manLost<THEM>(X, pieceVal[X]);
        toggleMan<THEM>(*pieceBoards[THEM][X], to, mTo);
    }

    if (mv.isPawnMove()) {
        uPawns ^= mFrom | mTo;
        zpPair ^= PKP[U1][from] ^ PKP[U1][to];
        if (mv.isEpCapture()) {
            const int c = US == WHITE ? to + 8 : to - 8;
            const uint64_t mc = squareMask[c];
            manLost<THEM>(PAWN, PAWN_VALUE);
            toggleMan<THEM>(tPawns, c, mc);
            zPair ^= KP[T1][PAWN][c];
            zpPair ^= PKP[T1][c];
            zPair ^= KP[U1][PAWN][to];
        } else if (mv.isPromotion()) {
            const int Q = mv.getPromPiece();
            zPair ^= KP[U1][Q][to];
            zpPair ^= PKP[U1][to];
            // The men stay: a pawn off, a piece on.
            kindLost<US>(PAWN);
            kindGained<US>(Q);
            stats.materialBalance += SIGN * (pieceVal[Q] - PAWN_VALUE);
            uPawns ^= mTo;
            *pieceBoards[US][Q] ^= mTo;
        } else {
            zPair ^= KP[U1][PAWN][to];
        }
    } else {
        zPair ^= KP[U1][P][to];
        *pieceBoards[US][P] ^= mFrom | mTo;
        if (P == KING) {
            (US == WHITE ? wKingSquare : bKingSquare) = to;
            if (mv.isCastleMove()) {
                (US == WHITE ? wCastled : bCastled) = 1;
                toggleCastleRook<US>(to);
            }
        }
    }
    side = XSIDE(side);
}

template <int US>
inline void Board::takebackT(const Move& m) {
    constexpr int THEM = XSIDE(US);
    constexpr int U1 = US == WHITE ? 0 : 1;
    constexpr int T1 = U1 ^ 1;
    constexpr int SIGN = US == WHITE ? 1 : -1;
    BitBoard& uPawns = US == WHITE ? wPawns : bPawns;
    BitBoard& tPawns = US == WHITE ? bPawns : wPawns;
    const auto& KP = tt->keyPairs;
    const auto& PKP = ptt->keyPairs;

    const Move mv = m;  // read before the history entry is written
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

    if (mv.isCapture()) {
        const int X = mv.getCapturedPiece();
        zPair ^= KP[T1][X][to];
        if (X == PAWN) {
            zpPair ^= PKP[T1][to];
        }
        manGained<THEM>(X, pieceVal[X]);
        toggleMan<THEM>(*pieceBoards[THEM][X], to, mTo);
    }

    if (mv.isPawnMove()) {
        uPawns ^= mFrom | mTo;
        zpPair ^= PKP[U1][from] ^ PKP[U1][to];
        if (mv.isEpCapture()) {
            const int c = US == WHITE ? to + 8 : to - 8;
            const uint64_t mc = squareMask[c];
            manGained<THEM>(PAWN, PAWN_VALUE);
            toggleMan<THEM>(tPawns, c, mc);
            zPair ^= KP[T1][PAWN][c];
            zpPair ^= PKP[T1][c];
            zPair ^= KP[U1][PAWN][to];
        } else if (mv.isPromotion()) {
            const int Q = mv.getPromPiece();
            zPair ^= KP[U1][Q][to];
            zpPair ^= PKP[U1][to];
            kindGained<US>(PAWN);
            kindLost<US>(Q);
            stats.materialBalance -= SIGN * (pieceVal[Q] - PAWN_VALUE);
            uPawns ^= mTo;
            *pieceBoards[US][Q] ^= mTo;
        } else {
            zPair ^= KP[U1][PAWN][to];
        }
    } else {
        zPair ^= KP[U1][P][to];
        *pieceBoards[US][P] ^= mFrom | mTo;
        if (P == KING) {
            (US == WHITE ? wKingSquare : bKingSquare) = from;
            if (mv.isCastleMove()) {
                (US == WHITE ? wCastled : bCastled) = 0;
                toggleCastleRook<US>(to);
            }
        }
    }
}


inline void Board::makemove(const Move& m) {
    if ((m.word & 0xFFFF) == 0) {
        makeNull();
        return;
    }
    if (side == WHITE) makeT<WHITE>(m);
    else makeT<BLACK>(m);
}

inline void Board::takebackmove() {
    side = XSIDE(side);
    const Move m = popHistory().move;
    if ((m.word & 0xFFFF) == 0) {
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
