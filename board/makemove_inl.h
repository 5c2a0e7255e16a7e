// Make and take back, in the header so the search and perft loops inline them.
// Included by board/board.h only.
#pragma once

template <int US>
inline void Board::makeT(const Move& m) {
    constexpr int THEM = US ^ 3;
    constexpr int U1 = US == 2 ? 0 : 1;  // key pairs of us
    constexpr int T1 = U1 ^ 1;           // and of them
    constexpr int SIGN = US == 2 ? 1 : -1;            // material balance is White's view
    BitBoard& uOcc = US == 2 ? wPieces : bPieces;
    BitBoard& u90 = US == 2 ? wPiec90C : bPiec90C;
    BitBoard& u45 = US == 2 ? wPiec45C : bPiec45C;
    BitBoard& u45a = US == 2 ? wPiec45AC : bPiec45AC;
    BitBoard& tOcc = US == 2 ? bPieces : wPieces;
    BitBoard& t90 = US == 2 ? bPiec90C : wPiec90C;
    BitBoard& t45 = US == 2 ? bPiec45C : wPiec45C;
    BitBoard& t45a = US == 2 ? bPiec45AC : wPiec45AC;
    BitBoard& uPawns = US == 2 ? wPawns : bPawns;
    BitBoard& tPawns = US == 2 ? bPawns : wPawns;
    int& tMen = US == 2 ? stats.bBlackPieces : stats.nWhitePieces;
    int& uSig = US == 2 ? stats.wSignature : stats.bSignature;
    int& tSig = US == 2 ? stats.bSignature : stats.wSignature;
    constexpr int UOFF = US == 2 ? 0 : 7, TOFF = 7 - UOFF;
    const auto& KP = tt->keyPairs;
    const auto& PKP = ptt->keyPairs;

    const uint32_t w = m.word;
    const int from = w & 0xFF, to = (w >> 8) & 0xFF, P = (w >> 16) & 7;

    int n = plyCount;
    HistoryEntry& h = history.entries[n];
    h.move = m;
    h.irreversibleCount = irreversibleCount;
    h.fifty = fifty;
    h.castle = castle;
    h.ep = ep;
    history.z1Keys[n] = z1;
    plyCount = n + 1;

    castle &= castleMask[from] & castleMask[to];
    const uint64_t mFrom = squareMask[from], mTo = squareMask[to];
    if ((w >> 24) == 0 && P != 6) {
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
    ep = (w & MF_PAWN2) ? (US == 2 ? from - 8 : from + 8) : 0;

    zPair ^= KP[U1][P][from];
    uOcc ^= mFrom | mTo;
    u90 ^= mask90[from] | mask90[to];
    u45 ^= mask45C[from] | mask45C[to];
    u45a ^= mask45AC[from] | mask45AC[to];

    if (w & MF_CAPTURE) {
        const int X = (w >> 19) & 7;
        zPair ^= KP[T1][X][to];
        if (X == 1) {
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
            const int c = US == 2 ? to + 8 : to - 8;
            const uint64_t mc = squareMask[c];
            --tMen;
            if (--stats.slot[1 + TOFF] == 0) tSig &= signatureClear[1];
            stats.materialBalance += SIGN * 100;
            tOcc ^= mc;
            t90 ^= mask90[c];
            t45 ^= mask45C[c];
            t45a ^= mask45AC[c];
            tPawns ^= mc;
            zPair ^= KP[T1][1][c];
            zpPair ^= PKP[T1][c];
            zPair ^= KP[U1][1][to];
        } else if (w & MF_PROM) {
            const int Q = ((w >> 22) & 3) + 2;
            zPair ^= KP[U1][Q][to];
            zpPair ^= PKP[U1][to];
            if (--stats.slot[1 + UOFF] == 0) uSig &= signatureClear[1];
            ++stats.slot[Q + UOFF];
            uSig |= signatureBit[Q];  // the men count is unchanged: a pawn off, a piece on
            stats.materialBalance += SIGN * (pieceVal[Q] - 100);
            uPawns ^= mTo;
            *pieceBoards[US][Q] ^= mTo;
        } else {
            zPair ^= KP[U1][1][to];
        }
    } else {
        zPair ^= KP[U1][P][to];
        *pieceBoards[US][P] ^= mFrom | mTo;
        if (P == 6) {
            (US == 2 ? wKingSquare : bKingSquare) = to;
            if (w & MF_CASTLE) {
                (US == 2 ? wCastled : bCastled) = 1;
                int rf, rt;
                if (to == (US == 2 ? 62 : 6)) {
                    rf = to + 1;
                    rt = to - 1;
                } else {
                    rf = to - 2;
                    rt = to + 1;
                }
                BitBoard& uRooks = US == 2 ? wRooks : bRooks;
                const uint64_t mr = squareMask[rf] | squareMask[rt];
                uRooks ^= mr;
                uOcc ^= mr;
                u90 ^= mask90[rf] | mask90[rt];
                u45 ^= mask45C[rf] | mask45C[rt];
                u45a ^= mask45AC[rf] | mask45AC[rt];
                zPair ^= KP[U1][4][rf] ^ KP[U1][4][rt];
            }
        }
    }
    side ^= 3;
}

template <int US>
inline void Board::takebackT(const Move& m) {
    constexpr int THEM = US ^ 3;
    constexpr int U1 = US == 2 ? 0 : 1;
    constexpr int T1 = U1 ^ 1;
    constexpr int SIGN = US == 2 ? 1 : -1;
    BitBoard& uOcc = US == 2 ? wPieces : bPieces;
    BitBoard& u90 = US == 2 ? wPiec90C : bPiec90C;
    BitBoard& u45 = US == 2 ? wPiec45C : bPiec45C;
    BitBoard& u45a = US == 2 ? wPiec45AC : bPiec45AC;
    BitBoard& tOcc = US == 2 ? bPieces : wPieces;
    BitBoard& t90 = US == 2 ? bPiec90C : wPiec90C;
    BitBoard& t45 = US == 2 ? bPiec45C : wPiec45C;
    BitBoard& t45a = US == 2 ? bPiec45AC : wPiec45AC;
    BitBoard& uPawns = US == 2 ? wPawns : bPawns;
    BitBoard& tPawns = US == 2 ? bPawns : wPawns;
    int& tMen = US == 2 ? stats.bBlackPieces : stats.nWhitePieces;
    int& uSig = US == 2 ? stats.wSignature : stats.bSignature;
    int& tSig = US == 2 ? stats.bSignature : stats.wSignature;
    constexpr int UOFF = US == 2 ? 0 : 7, TOFF = 7 - UOFF;
    const auto& KP = tt->keyPairs;
    const auto& PKP = ptt->keyPairs;

    const uint32_t w = m.word;
    const int from = w & 0xFF, to = (w >> 8) & 0xFF, P = (w >> 16) & 7;
    const uint64_t mFrom = squareMask[from], mTo = squareMask[to];

    if ((w >> 24) == 0 && P != 6) {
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
        if (X == 1) {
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
            const int c = US == 2 ? to + 8 : to - 8;
            const uint64_t mc = squareMask[c];
            ++tMen;
            ++stats.slot[1 + TOFF];
            tSig |= signatureBit[1];
            stats.materialBalance -= SIGN * 100;
            tOcc ^= mc;
            t90 ^= mask90[c];
            t45 ^= mask45C[c];
            t45a ^= mask45AC[c];
            tPawns ^= mc;
            zPair ^= KP[T1][1][c];
            zpPair ^= PKP[T1][c];
            zPair ^= KP[U1][1][to];
        } else if (w & MF_PROM) {
            const int Q = ((w >> 22) & 3) + 2;
            zPair ^= KP[U1][Q][to];
            zpPair ^= PKP[U1][to];
            ++stats.slot[1 + UOFF];
            uSig |= signatureBit[1];
            if (--stats.slot[Q + UOFF] == 0) uSig &= signatureClear[Q];
            stats.materialBalance -= SIGN * (pieceVal[Q] - 100);
            uPawns ^= mTo;
            *pieceBoards[US][Q] ^= mTo;
        } else {
            zPair ^= KP[U1][1][to];
        }
    } else {
        zPair ^= KP[U1][P][to];
        *pieceBoards[US][P] ^= mFrom | mTo;
        if (P == 6) {
            (US == 2 ? wKingSquare : bKingSquare) = from;
            if (w & MF_CASTLE) {
                (US == 2 ? wCastled : bCastled) = 0;
                int rf, rt;
                if (to == (US == 2 ? 62 : 6)) {
                    rf = to + 1;
                    rt = to - 1;
                } else {
                    rf = to - 2;
                    rt = to + 1;
                }
                BitBoard& uRooks = US == 2 ? wRooks : bRooks;
                const uint64_t mr = squareMask[rf] | squareMask[rt];
                uRooks ^= mr;
                uOcc ^= mr;
                u90 ^= mask90[rf] | mask90[rt];
                u45 ^= mask45C[rf] | mask45C[rt];
                u45a ^= mask45AC[rf] | mask45AC[rt];
                zPair ^= KP[U1][4][rf] ^ KP[U1][4][rt];
            }
        }
    }
}


inline void Board::makemove(const Move& m) {
    if ((m.word & 0xFFFF) == 0) {
        makeNull();
        return;
    }
    if (side == 2) makeT<2>(m);
    else makeT<1>(m);
}

inline void Board::takebackmove() {
    side ^= 3;
    int n = --plyCount;
    const HistoryEntry& h = history.entries[n];
    irreversibleCount = h.irreversibleCount;
    fifty = h.fifty;
    castle = h.castle;
    ep = h.ep;
    const Move m = h.move;
    if ((m.word & 0xFFFF) == 0) {
        z1 ^= NULL_MOVE_KEY;
        return;
    }
    if (side == 2) takebackT<2>(m);
    else takebackT<1>(m);
}

template <int US>
inline void Board::takebackFor(const Move& m) {
    side = US;
    int n = --plyCount;
    const HistoryEntry& h = history.entries[n];
    irreversibleCount = h.irreversibleCount;
    fifty = h.fifty;
    castle = h.castle;
    ep = h.ep;
    takebackT<US>(m);
}
