#include "board/board.h"
#include "board/capture_push.h"

namespace {

// White scans from high squares, Black from low ones (and the reverse for the target squares).
template <int US>
constexpr Scan FIRST = US == WHITE ? HIGH_FIRST : LOW_FIRST;
template <int US>
constexpr Scan TARGET = US == WHITE ? LOW_FIRST : HIGH_FIRST;

// The enemy men that attack US's king on k.
template <int US>
inline uint64_t checkersOf(const Board& b, int k) {
    constexpr int THEM = XSIDE(US);
    const uint64_t tRQ = b.rooksQueens(THEM), tBQ = b.bishopsQueens(THEM);
    // Squares from which an enemy pawn attacks a square: those our pawn would attack.
    uint64_t checkers = (pawnAttacksOf(US)[k] & b.pieces(THEM, PAWN)) | (knightMoves[k] & b.pieces(THEM, KNIGHT)) |
                        (kingMoves[k] & b.pieces(THEM, KING));
    if (tRQ & rookLines[k]) checkers |= b.rankFileAttacks(k) & tRQ;
    if (tBQ & bishopLines[k]) checkers |= b.diagAttacks(k) & tBQ;
    return checkers;
}

// The king's moves out of check, in scan order: never a king capture, never onto an
// attacked square (tested with the king still on k), and never along the line of a
// checking slider, which would still reach the square beyond the king.
template <int US>
inline void pushKingEscapes(const Board& b, MoveStack& l, int k, uint64_t checkers) {
    // The line kinds of the first two checkers (none for a pawn or a knight).
    int d1 = NO_LINE, d2 = NO_LINE;
    {
        const uint64_t tPawns = b.pieces(XSIDE(US), PAWN);
        uint64_t c = checkers;
        for (int i = 0; i < 2 && c; ++i) {
            int sq = popNext<FIRST<US>>(c);
            int kind = (tPawns & squareMask[sq]) ? NO_LINE : direction[sq][k];
            (i == 0 ? d1 : d2) = kind;
        }
    }
    uint64_t targets = kingMoves[k] & ~b.pieces(US);
    while (targets) {
        int t = popNext<FIRST<US>>(targets);
        uint64_t mt = squareMask[t];
        int x = b.pieceOn<XSIDE(US)>(t);
        if (x == KING) continue;
        if (!(checkers & mt)) {
            int dir = direction[t][k];
            if (dir == d1 || dir == d2) continue;
        }
        if (b.isAttacked(t, XSIDE(US))) continue;
        if (x) l.push(captureMove(k, t, KING, x));
        else l.push(Move(k, t, KING, 0));
    }
}

// The men of US that can move onto s: when s is the checker's square c, the pawns and
// knights that capture there; otherwise the pawn that pushes or double-steps there, and
// on the en-passant square the pawns that capture onto it. Sliders in both cases.
template <int US>
inline uint64_t moversTo(const Board& b, int s, int c) {
    const uint64_t uPawns = b.pieces(US, PAWN), uKnights = b.pieces(US, KNIGHT);
    const uint64_t uRQ = b.rooksQueens(US), uBQ = b.bishopsQueens(US);
    // Squares from which a pawn of ours attacks a square.
    const uint64_t* ourPawnFrom = pawnAttacksOf(XSIDE(US));
    uint64_t movers;
    if (s == c) {
        movers = (ourPawnFrom[c] & uPawns) | (knightMoves[c] & uKnights);
    } else {
        movers = knightMoves[s] & uKnights;
        // From s one square back towards our side.
        constexpr int BACK = -forwardStep(US);
        if (US == WHITE ? s < SQ_A2 : s > SQ_H7) {  // a square a pawn can push to
            const uint64_t occ = b.occupied();
            if (uPawns & squareMask[s + BACK]) movers |= squareMask[s + BACK];
            else if (ROW(s) == doubleStepRank(US) && !(occ & squareMask[s + BACK]) &&
                     (uPawns & squareMask[s + 2 * BACK]))
                movers |= squareMask[s + 2 * BACK];
        }
        if (b.ep && s == b.ep) movers |= ourPawnFrom[s] & uPawns;
    }
    if (uRQ & rookLines[s]) movers |= b.rankFileAttacks(s) & uRQ;
    if (uBQ & bishopLines[s]) movers |= b.diagAttacks(s) & uBQ;
    return movers;
}

// An en-passant capture also empties the captured pawn's square, which no pin test
// of the capturer sees; a set-up position can open a line to the king that way, so
// these captures are tried on the board.
template <int US>
inline bool epLegal(Board& b, const Move& m) {
    b.makeFor<US>(m);
    const bool legal = b.positionLegal();
    b.takebackFor<US>(m);
    return legal;
}

// The move of r onto s, unless r is pinned to the king on k: a capture of the checker
// (piece p on c) when s is c, else an interposition. Pawns onto the last rank promote.
template <int US>
inline void pushBlock(Board& b, MoveStack& l, int r, int s, int c, int p, int k) {
    if (b.pinnedBy<XSIDE(US)>(r, k) != 0) return;
    const int piece = b.pieceOn<US>(r);
    Move m = s == c ? captureMove(r, s, piece, p) : Move(r, s, piece, 0);
    if (piece != PAWN) {
        l.push(m);
        return;
    }
    m.word |= MF_PAWN;
    if (s != c) {
        if (r == s - 2 * forwardStep(US)) m.word |= MF_PAWN2;
        else if (COL(r) != COL(s)) m = epCaptureMove(r, s);
    }
    if (m.isEpCapture() && !epLegal<US>(b, m)) return;
    if (onLastRank(US, s)) {
        m.word |= MF_PROM;
        l.pushProm(m);
    } else {
        l.push(m);
    }
}

// A checking pawn on c that has just made its double step can be taken en passant.
template <int US>
inline void pushEpOfChecker(Board& b, MoveStack& l, int c) {
    const int ep = b.ep;
    if (!ep || c != ep - forwardStep(US)) return;
    uint64_t f = pawnAttacksOf(XSIDE(US))[ep] & b.pieces(US, PAWN);
    while (f) {
        int r = popNext<TARGET<US>>(f);
        if (b.pinnedBy<XSIDE(US)>(r, b.kingSquare(US)) != 0) continue;
        const Move m = epCaptureMove(r, ep);
        if (epLegal<US>(b, m)) l.push(m);
    }
}

}  // namespace

void Board::genKingEvasions(int ply) {
    if (side == WHITE) genEvasions<WHITE>(ply);
    else genEvasions<BLACK>(ply);
}

// King moves first; with a single check then, target square by target square, the
// captures of the checker and the interpositions; last the en-passant captures of a
// checking pawn.
template <int US>
void Board::genEvasions(int ply) {
    startList(ply, true);
    MoveStack& l = *currentList;

    const int k = kingSquare(US);
    const uint64_t checkers = checkersOf<US>(*this, k);
    pushKingEscapes<US>(*this, l, k, checkers);
    if (popCount(checkers) != 1) return;

    const int c = lsb(checkers);
    const int p = pieceOn<XSIDE(US)>(c);
    if (p == KING) return;
    uint64_t blockSquares = squareMask[c];
    if (p != PAWN) blockSquares |= betweenSquares[c][k];
    while (blockSquares) {
        const int s = popNext<TARGET<US>>(blockSquares);
        uint64_t movers = moversTo<US>(*this, s, c);
        while (movers) pushBlock<US>(*this, l, popNext<FIRST<US>>(movers), s, c, p, k);
    }
    if (p == PAWN) pushEpOfChecker<US>(*this, l, c);
}

template void Board::genEvasions<BLACK>(int);
template void Board::genEvasions<WHITE>(int);
