#include "board/board.h"

namespace {

// Sliders that see t through o, once o has left the line.
inline uint64_t xrayBehind(const Board& b, int t, int o, uint64_t remaining) {
    switch (direction[t][o]) {
        case 1: return rankAttacks[o][GET_RANK(b.wPieces | b.bPieces, o)] & (b.wRooks | b.wQueens | b.bRooks | b.bQueens) & remaining;
        case 2: return fileAttacks[o][((b.wPiec90C | b.bPiec90C) >> rowShift[rotate90[o]]) & 0xFF] &
                       (b.wRooks | b.wQueens | b.bRooks | b.bQueens) & remaining;
        case 3: return diagH8A1Attacks[o][GET_DIAG_H8A1(b.wPiec45AC | b.bPiec45AC, rotate45AC[o])] &
                       (b.wBishops | b.wQueens | b.bBishops | b.bQueens) & remaining;
        case 4: return diagA8H1Attacks[o][GET_DIAG_H8A1(b.wPiec45C | b.bPiec45C, rotate45C[o])] &
                       (b.wBishops | b.wQueens | b.bBishops | b.bQueens) & remaining;
        default: return 0;
    }
}

}  // namespace

int Board::see(const Move& m) const {
    const int t = m.to(), f = m.from();
    int gain = pieceVal[m.getCapturedPiece()];
    if (m.isPromotion()) gain = (m.isCapture() ? gain : 0) + pieceVal[m.getPromPiece()] - 100;
    int onTarget = m.isPromotion() ? pieceVal[m.getPromPiece()] : pieceVal[m.getPiece()];

    uint64_t attackers = (blackPawnAttacks[t] & wPawns) | (whitePawnAttacks[t] & bPawns) |
                         (knightMoves[t] & (wKnights | bKnights)) | (kingMoves[t] & (wKing | bKing)) |
                         (rankFileAttacks(t) & (wRooks | wQueens | bRooks | bQueens)) |
                         (diagAttacks(t) & (wBishops | wQueens | bBishops | bQueens));
    // The mover leaves the set for en-passant captures too, not only for bit-24 captures.
    if (m.isCapture() || m.isEpCapture()) attackers &= ~squareMask[f];
    uint64_t remaining = ~(squareMask[t] | squareMask[f]);
    attackers |= xrayBehind(*this, t, f, remaining);

    // One entry per capture: at most every man on the board takes part once.
    int swap[40];
    swap[0] = 0;
    swap[1] = -gain;
    int n = 2;
    int next = side ^ 3;
    while (attackers && n < 40) {
        const BitBoard* boards[6];
        if (next == 2) {
            boards[0] = &wPawns; boards[1] = &wKnights; boards[2] = &wBishops;
            boards[3] = &wRooks; boards[4] = &wQueens; boards[5] = &wKing;
        } else {
            boards[0] = &bPawns; boards[1] = &bKnights; boards[2] = &bBishops;
            boards[3] = &bRooks; boards[4] = &bQueens; boards[5] = &bKing;
        }
        int o = -1, value = 0;
        for (int kind = 0; kind < 6; ++kind) {
            uint64_t mine = attackers & *boards[kind];
            if (mine) {
                o = next == 2 ? msb(mine) : lsb(mine);
                value = pieceVal[kind + 1];
                break;
            }
        }
        if (o < 0) break;
        attackers &= ~squareMask[o];
        remaining &= ~squareMask[o];
        attackers |= xrayBehind(*this, t, o, remaining);
        swap[n] = -onTarget - swap[n - 1];
        ++n;
        if (onTarget == 10000) break;
        onTarget = value;
        next ^= 3;
    }
    int r = -50000;
    for (int i = n - 1; i >= 1; --i) r = -(swap[i] > r ? swap[i] : r);
    return r;
}
