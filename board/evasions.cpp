#include "board/board.h"

namespace {

// White scans from high squares, Black from low ones (and the reverse for the target squares).
template <int US>
inline int popFirst(uint64_t& b) {
    return US == WHITE ? popHigh(b) : popLow(b);
}
template <int US>
inline int popTarget(uint64_t& b) {
    return US == WHITE ? popLow(b) : popHigh(b);
}

}  // namespace

void Board::genKingEvasions(int ply) {
    if (side == WHITE) genEvasions<WHITE>(ply);
    else genEvasions<BLACK>(ply);
}

template <int US>
void Board::genEvasions(int ply) {
    constexpr int THEM = XSIDE(US);
    MoveStack& l = moveStacks[ply];
    l.count = 0;
    currentList = &l;
    emptySquares = ~(wPieces | bPieces);

    const int k = US == WHITE ? wKingSquare : bKingSquare;
    const uint64_t own = US == WHITE ? wPieces : bPieces;
    const uint64_t uPawns = US == WHITE ? wPawns : bPawns, uKnights = US == WHITE ? wKnights : bKnights;
    const uint64_t uRQ = US == WHITE ? (wRooks | wQueens) : (bRooks | bQueens);
    const uint64_t uBQ = US == WHITE ? (wBishops | wQueens) : (bBishops | bQueens);
    const uint64_t tPawns = US == WHITE ? bPawns : wPawns, tKnights = US == WHITE ? bKnights : wKnights;
    const uint64_t tRQ = US == WHITE ? (bRooks | bQueens) : (wRooks | wQueens);
    const uint64_t tBQ = US == WHITE ? (bBishops | bQueens) : (wBishops | wQueens);
    const uint64_t tKing = US == WHITE ? bKing : wKing;
    // Squares from which a pawn of ours / theirs attacks a square.
    const uint64_t* ourPawnFrom = US == WHITE ? blackPawnAttacks : whitePawnAttacks;
    const uint64_t* theirPawnFrom = US == WHITE ? whitePawnAttacks : blackPawnAttacks;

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
        int x = US == WHITE ? getBlackPieceFromBBs(t) : getWhitePieceFromBBs(t);
        if (x == KING) continue;  // never a king capture
        if (!(checkers & mt)) {
            int dir = direction[t][k];
            if (dir == d1 || dir == d2) continue;
        }
        if (isAttacked(t, THEM)) continue;
        if (x) l.push(Move(static_cast<int>(static_cast<uint32_t>(k | t << 8 | KING << 16 | x << 19) | MF_CAPTURE)));
        else l.push(Move(k, t, KING, 0));
    }
    if (nCheckers != 1) return;

    const int c = lsb(checkers);
    const int p = US == WHITE ? getBlackPieceFromBBs(c) : getWhitePieceFromBBs(c);
    if (p == KING) return;
    uint64_t blockSquares = squareMask[c];
    if (p != PAWN) blockSquares |= betweenSquares[c][k];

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
            if (US == WHITE) {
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
            if ((US == WHITE ? pinnedByBlackPiece(r, k) : pinnedByWhitePiece(r, k)) != 0) continue;
            int piece = US == WHITE ? getWhitePieceFromBBs(r) : getBlackPieceFromBBs(r);
            uint32_t w = static_cast<uint32_t>(r | s << 8 | piece << 16);
            if (s == c) w |= MF_CAPTURE | static_cast<uint32_t>(p) << 19;
            if (piece == PAWN) {
                w |= MF_PAWN;
                if (s != c) {
                    if (r == s + (US == WHITE ? 16 : -16)) w |= MF_PAWN2;
                    else if (COL(r) != COL(s)) w |= MF_EP | PAWN << 19;
                }
                Move m(static_cast<int>(w));
                if ((w & MF_EP) && !epLegal(m)) continue;
                if (US == WHITE ? s < 8 : s >= 56) {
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
    if (p == PAWN && ep && c == (US == WHITE ? ep + 8 : ep - 8)) {
        uint64_t f = ourPawnFrom[ep] & uPawns;
        while (f) {
            int r = popTarget<US>(f);
            if ((US == WHITE ? pinnedToWhiteKing(r) : pinnedToBlackKing(r)) != 0) continue;
            const Move m(static_cast<int>(static_cast<uint32_t>(r | ep << 8 | PAWN << 16 | PAWN << 19) | MF_EP | MF_PAWN));
            if (epLegal(m)) l.push(m);
        }
    }
}

template void Board::genEvasions<BLACK>(int);
template void Board::genEvasions<WHITE>(int);
