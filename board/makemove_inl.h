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

// The rook's half of a castling with the king arriving on kingTo. It XORs, so make
// and take back share it. Always inlined: as a call it would change how the
// compiler inlines make and take back into the search and perft loops.
template <int US>
__attribute__((always_inline)) inline void Board::toggleCastleRook(int kingTo) {
    constexpr int U1 = US == WHITE ? 0 : 1;
    constexpr CastleSquares SHORT = castleSquares(US, true), LONG = castleSquares(US, false);
    const bool shortSide = kingTo == SHORT.kingTo;
    const int rf = shortSide ? SHORT.rookFrom : LONG.rookFrom;
    const int rt = shortSide ? SHORT.rookTo : LONG.rookTo;
    const uint64_t mr = squareMask[rf] | squareMask[rt];
    (US == WHITE ? wRooks : bRooks) ^= mr;
    (US == WHITE ? wPieces : bPieces) ^= mr;
    (US == WHITE ? wPiec90C : bPiec90C) ^= mask90[rf] | mask90[rt];
    (US == WHITE ? wPiec45C : bPiec45C) ^= mask45C[rf] | mask45C[rt];
    (US == WHITE ? wPiec45AC : bPiec45AC) ^= mask45AC[rf] | mask45AC[rt];
    zPair ^= tt->keyPairs[U1][ROOK][rf] ^ tt->keyPairs[U1][ROOK][rt];
}

template <int US>
inline void Board::makeT(const Move& m) {
    constexpr int THEM = XSIDE(US);
    constexpr int U1 = US == WHITE ? 0 : 1;    // key pairs of us
    constexpr int T1 = U1 ^ 1;                 // and of them
    constexpr int SIGN = US == WHITE ? 1 : -1;  // material balance is White's view
    BitBoard& uOcc = US == WHITE ? wPieces : bPieces;
    BitBoard& u90 = US == WHITE ? wPiec90C : bPiec90C;
    BitBoard& u45 = US == WHITE ? wPiec45C : bPiec45C;
    BitBoard& u45a = US == WHITE ? wPiec45AC : bPiec45AC;
    BitBoard& tOcc = US == WHITE ? bPieces : wPieces;
    BitBoard& t90 = US == WHITE ? bPiec90C : wPiec90C;
    BitBoard& t45 = US == WHITE ? bPiec45C : wPiec45C;
    BitBoard& t45a = US == WHITE ? bPiec45AC : wPiec45AC;
    BitBoard& uPawns = US == WHITE ? wPawns : bPawns;
    BitBoard& tPawns = US == WHITE ? bPawns : wPawns;
    int& tMen = US == WHITE ? stats.bBlackPieces : stats.nWhitePieces;
    int& uSig = US == WHITE ? stats.wSignature : stats.bSignature;
    int& tSig = US == WHITE ? stats.bSignature : stats.wSignature;
    constexpr int UOFF = US == WHITE ? 0 : 7, TOFF = 7 - UOFF;
    const auto& KP = tt->keyPairs;
    const auto& PKP = ptt->keyPairs;

    const uint32_t w = m.word;
    const int from = w & 0xFF, to = (w >> 8) & 0xFF, P = (w >> 16) & 7;

    pushHistory(m);

    castle &= castleMask[from] & castleMask[to];
    const uint64_t mFrom = squareMask[from], mTo = squareMask[to];
    if ((w >> 24) == 0 && P != KING) {
        // The common case, a quiet move of a knight, bishop, rook or queen.
        ++fifty;
        ep = 0;
        zPair ^= KP[U1][P][from] ^ KP[U1][P][to];
        uOcc ^= mFrom | mTo;
        u90 ^= mask90[from] | mask90[to];
        u45 ^= mask45C[from] | mask45C[to];
        u45a ^= mask45AC[from] | mask45AC[to];
        *pieceBoards[US][P] ^= mFrom | mTo;
        side ^= 3;
        return;
    }
    if (w & (MF_CAPTURE | MF_PAWN)) {
        fifty = 0;
        ++irreversibleCount;
    } else {
        ++fifty;
    }
    ep = (w & MF_PAWN2) ? (US == WHITE ? from - 8 : from + 8) : 0;

    zPair ^= KP[U1][P][from];
    uOcc ^= mFrom | mTo;
    u90 ^= mask90[from] | mask90[to];
    u45 ^= mask45C[from] | mask45C[to];
    u45a ^= mask45AC[from] | mask45AC[to];

    if (w & MF_CAPTURE) {
        const int X = (w >> 19) & 7;
        zPair ^= KP[T1][X][to];
        if (X == PAWN) {
            zpPair ^= PKP[T1][to];
        }
        --tMen;
        if (--stats.slot[X + TOFF] == 0) tSig &= signatureClear[X];
        stats.materialBalance += SIGN * pieceVal[X];
        tOcc ^= mTo;
        t90 ^= mask90[to];
        t45 ^= mask45C[to];
        t45a ^= mask45AC[to];
        *pieceBoards[THEM][X] ^= mTo;
    }

    if (w & MF_PAWN) {
        uPawns ^= mFrom | mTo;
        zpPair ^= PKP[U1][from] ^ PKP[U1][to];
        if (w & MF_EP) {
            const int c = US == WHITE ? to + 8 : to - 8;
            const uint64_t mc = squareMask[c];
            --tMen;
            if (--stats.slot[PAWN + TOFF] == 0) tSig &= signatureClear[PAWN];
            stats.materialBalance += SIGN * 100;
            tOcc ^= mc;
            t90 ^= mask90[c];
            t45 ^= mask45C[c];
            t45a ^= mask45AC[c];
            tPawns ^= mc;
            zPair ^= KP[T1][PAWN][c];
            zpPair ^= PKP[T1][c];
            zPair ^= KP[U1][PAWN][to];
        } else if (w & MF_PROM) {
            const int Q = ((w >> 22) & 3) + 2;
            zPair ^= KP[U1][Q][to];
            zpPair ^= PKP[U1][to];
            if (--stats.slot[PAWN + UOFF] == 0) uSig &= signatureClear[PAWN];
            ++stats.slot[Q + UOFF];
            uSig |= signatureBit[Q];  // the men count is unchanged: a pawn off, a piece on
            stats.materialBalance += SIGN * (pieceVal[Q] - 100);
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
            if (w & MF_CASTLE) {
                (US == WHITE ? wCastled : bCastled) = 1;
                toggleCastleRook<US>(to);
            }
        }
    }
    side ^= 3;
}

template <int US>
inline void Board::takebackT(const Move& m) {
    constexpr int THEM = XSIDE(US);
    constexpr int U1 = US == WHITE ? 0 : 1;
    constexpr int T1 = U1 ^ 1;
    constexpr int SIGN = US == WHITE ? 1 : -1;
    BitBoard& uOcc = US == WHITE ? wPieces : bPieces;
    BitBoard& u90 = US == WHITE ? wPiec90C : bPiec90C;
    BitBoard& u45 = US == WHITE ? wPiec45C : bPiec45C;
    BitBoard& u45a = US == WHITE ? wPiec45AC : bPiec45AC;
    BitBoard& tOcc = US == WHITE ? bPieces : wPieces;
    BitBoard& t90 = US == WHITE ? bPiec90C : wPiec90C;
    BitBoard& t45 = US == WHITE ? bPiec45C : wPiec45C;
    BitBoard& t45a = US == WHITE ? bPiec45AC : wPiec45AC;
    BitBoard& uPawns = US == WHITE ? wPawns : bPawns;
    BitBoard& tPawns = US == WHITE ? bPawns : wPawns;
    int& tMen = US == WHITE ? stats.bBlackPieces : stats.nWhitePieces;
    int& uSig = US == WHITE ? stats.wSignature : stats.bSignature;
    int& tSig = US == WHITE ? stats.bSignature : stats.wSignature;
    constexpr int UOFF = US == WHITE ? 0 : 7, TOFF = 7 - UOFF;
    const auto& KP = tt->keyPairs;
    const auto& PKP = ptt->keyPairs;

    const uint32_t w = m.word;
    const int from = w & 0xFF, to = (w >> 8) & 0xFF, P = (w >> 16) & 7;
    const uint64_t mFrom = squareMask[from], mTo = squareMask[to];

    if ((w >> 24) == 0 && P != KING) {
        zPair ^= KP[U1][P][from] ^ KP[U1][P][to];
        uOcc ^= mFrom | mTo;
        u90 ^= mask90[from] | mask90[to];
        u45 ^= mask45C[from] | mask45C[to];
        u45a ^= mask45AC[from] | mask45AC[to];
        *pieceBoards[US][P] ^= mFrom | mTo;
        return;
    }
    zPair ^= KP[U1][P][from];
    uOcc ^= mFrom | mTo;
    u90 ^= mask90[from] | mask90[to];
    u45 ^= mask45C[from] | mask45C[to];
    u45a ^= mask45AC[from] | mask45AC[to];

    if (w & MF_CAPTURE) {
        const int X = (w >> 19) & 7;
        zPair ^= KP[T1][X][to];
        if (X == PAWN) {
            zpPair ^= PKP[T1][to];
        }
        ++tMen;
        ++stats.slot[X + TOFF];
        tSig |= signatureBit[X];
        stats.materialBalance -= SIGN * pieceVal[X];
        tOcc ^= mTo;
        t90 ^= mask90[to];
        t45 ^= mask45C[to];
        t45a ^= mask45AC[to];
        *pieceBoards[THEM][X] ^= mTo;
    }

    if (w & MF_PAWN) {
        uPawns ^= mFrom | mTo;
        zpPair ^= PKP[U1][from] ^ PKP[U1][to];
        if (w & MF_EP) {
            const int c = US == WHITE ? to + 8 : to - 8;
            const uint64_t mc = squareMask[c];
            ++tMen;
            ++stats.slot[PAWN + TOFF];
            tSig |= signatureBit[PAWN];
            stats.materialBalance -= SIGN * 100;
            tOcc ^= mc;
            t90 ^= mask90[c];
            t45 ^= mask45C[c];
            t45a ^= mask45AC[c];
            tPawns ^= mc;
            zPair ^= KP[T1][PAWN][c];
            zpPair ^= PKP[T1][c];
            zPair ^= KP[U1][PAWN][to];
        } else if (w & MF_PROM) {
            const int Q = ((w >> 22) & 3) + 2;
            zPair ^= KP[U1][Q][to];
            zpPair ^= PKP[U1][to];
            ++stats.slot[PAWN + UOFF];
            uSig |= signatureBit[PAWN];
            if (--stats.slot[Q + UOFF] == 0) uSig &= signatureClear[Q];
            stats.materialBalance -= SIGN * (pieceVal[Q] - 100);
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
            if (w & MF_CASTLE) {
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
    side ^= 3;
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
