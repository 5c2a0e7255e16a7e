#include "board/board.h"

namespace {

// White scans from high squares, Black from low ones (and the reverse for the target squares).
template <int US>
inline int popFirst(uint64_t& b) {
    return US == 2 ? popHigh(b) : popLow(b);
}
template <int US>
inline int popTarget(uint64_t& b) {
    return US == 2 ? popLow(b) : popHigh(b);
}

}  // namespace

void Board::genKingEvasions(int ply) {
    if (side == 2) genEvasions<2>(ply);
    else genEvasions<1>(ply);
}

template <int US>
void Board::genEvasions(int ply) {
    constexpr int THEM = US ^ 3;
    MoveStack& l = moveStacks[ply];
    l.count = 0;
    currentList = &l;
    emptySquares = ~(wPieces | bPieces);

    const int k = US == 2 ? wKingSquare : bKingSquare;
    const uint64_t own = US == 2 ? wPieces : bPieces;
    const uint64_t uPawns = US == 2 ? wPawns : bPawns, uKnights = US == 2 ? wKnights : bKnights;
    const uint64_t uRQ = US == 2 ? (wRooks | wQueens) : (bRooks | bQueens);
    const uint64_t uBQ = US == 2 ? (wBishops | wQueens) : (bBishops | bQueens);
    const uint64_t tPawns = US == 2 ? bPawns : wPawns, tKnights = US == 2 ? bKnights : wKnights;
    const uint64_t tRQ = US == 2 ? (bRooks | bQueens) : (wRooks | wQueens);
    const uint64_t tBQ = US == 2 ? (bBishops | bQueens) : (wBishops | wQueens);
    const uint64_t tKing = US == 2 ? bKing : wKing;
    // Squares from which a pawn of ours / theirs attacks a square.
    const uint64_t* ourPawnFrom = US == 2 ? blackPawnAttacks : whitePawnAttacks;
    const uint64_t* theirPawnFrom = US == 2 ? whitePawnAttacks : blackPawnAttacks;

    uint64_t checkers = (theirPawnFrom[k] & tPawns) | (knightMoves[k] & tKnights) | (kingMoves[k] & tKing);
    if (tRQ & rookLines[k]) checkers |= rankFileAttacks(k) & tRQ;
    if (tBQ & bishopLines[k]) checkers |= diagAttacks(k) & tBQ;
    const int nCheckers = popCount(checkers);

    int d1 = 0, d2 = 0;
    {
        uint64_t c = checkers;
        for (int i = 0; i < 2 && c; ++i) {
            int sq = popFirst<US>(c);
            int kind = (tPawns & squareMask[sq]) ? 0 : direction[sq][k];
            (i == 0 ? d1 : d2) = kind;
        }
    }

    uint64_t targets = kingMoves[k] & ~own;
    while (targets) {
        int t = popFirst<US>(targets);
        uint64_t mt = squareMask[t];
        int x = US == 2 ? getBlackPieceFromBBs(t) : getWhitePieceFromBBs(t);
        if (x == 6) continue;  // never a king capture
        if (!(checkers & mt)) {
            int dir = direction[t][k];
            if (dir == d1 || dir == d2) continue;
        }
        if (isAttacked(t, THEM)) continue;
        if (x) l.push(Move(static_cast<int>(static_cast<uint32_t>(k | t << 8 | 6 << 16 | x << 19) | MF_CAPTURE)));
        else l.push(Move(k, t, 6, 0));
    }
    if (nCheckers != 1) return;

    const int c = lsb(checkers);
    const int p = US == 2 ? getBlackPieceFromBBs(c) : getWhitePieceFromBBs(c);
    if (p == 6) return;
    uint64_t blockSquares = squareMask[c];
    if (p != 1) blockSquares |= betweenSquares[c][k];

    // An en-passant capture also empties the captured pawn's square, which no pin
    // test of the capturer sees; a set-up position can open a line to the king that
    // way, so these captures are tried on the board.
    auto epLegal = [this](const Move& m) {
        makeFor<US>(m);
        const bool legal = positionLegal();
        takebackFor<US>(m);
        return legal;
    };

    const uint64_t occ = wPieces | bPieces;
    while (blockSquares) {
        int s = popTarget<US>(blockSquares);
        uint64_t movers;
        if (s == c) {
            movers = (ourPawnFrom[c] & uPawns) | (knightMoves[c] & uKnights);
        } else {
            movers = knightMoves[s] & uKnights;
            if (US == 2) {
                if (s < 48) {
                    if (wPawns & squareMask[s + 8]) movers |= squareMask[s + 8];
                    else if (ROW(s) == 4 && !(occ & squareMask[s + 8]) && (wPawns & squareMask[s + 16]))
                        movers |= squareMask[s + 16];
                }
                if (ep && s == ep) movers |= blackPawnAttacks[s] & wPawns;
            } else {
                if (s >= 16) {
                    if (bPawns & squareMask[s - 8]) movers |= squareMask[s - 8];
                    else if (ROW(s) == 3 && !(occ & squareMask[s - 8]) && (bPawns & squareMask[s - 16]))
                        movers |= squareMask[s - 16];
                }
                if (ep && s == ep) movers |= whitePawnAttacks[s] & bPawns;
            }
        }
        if (uRQ & rookLines[s]) movers |= rankFileAttacks(s) & uRQ;
        if (uBQ & bishopLines[s]) movers |= diagAttacks(s) & uBQ;

        while (movers) {
            int r = popFirst<US>(movers);
            if ((US == 2 ? pinnedByBlackPiece(r, k) : pinnedByWhitePiece(r, k)) != 0) continue;
            int piece = US == 2 ? getWhitePieceFromBBs(r) : getBlackPieceFromBBs(r);
            uint32_t w = static_cast<uint32_t>(r | s << 8 | piece << 16);
            if (s == c) w |= MF_CAPTURE | static_cast<uint32_t>(p) << 19;
            if (piece == 1) {
                w |= MF_PAWN;
                if (s != c) {
                    if (r == s + (US == 2 ? 16 : -16)) w |= MF_PAWN2;
                    else if (COL(r) != COL(s)) w |= MF_EP | 1u << 19;
                }
                Move m(static_cast<int>(w));
                if ((w & MF_EP) && !epLegal(m)) continue;
                if (US == 2 ? s < 8 : s >= 56) {
                    m.word |= MF_PROM;
                    l.pushProm(m);
                } else {
                    l.push(m);
                }
            } else {
                l.push(Move(static_cast<int>(w)));
            }
        }
    }

    // A pawn that just made its double step and gives check can be taken en passant.
    if (p == 1 && ep && c == (US == 2 ? ep + 8 : ep - 8)) {
        uint64_t f = ourPawnFrom[ep] & uPawns;
        while (f) {
            int r = popTarget<US>(f);
            if ((US == 2 ? pinnedToWhiteKing(r) : pinnedToBlackKing(r)) != 0) continue;
            const Move m(static_cast<int>(static_cast<uint32_t>(r | ep << 8 | 1 << 16 | 1 << 19) | MF_EP | MF_PAWN));
            if (epLegal(m)) l.push(m);
        }
    }
}

template void Board::genEvasions<1>(int);
template void Board::genEvasions<2>(int);
