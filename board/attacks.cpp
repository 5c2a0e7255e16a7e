/*
 * Checks pins and decides whether a move word fits the current position, both through the
 * precomputed line tables. pinnedBy and moveLegal are templates on the colour, reached through the
 * four plain wrappers.
 */
#include "board/board.h"

template <int BY>
int Board::pinnedBy(int sq, int kingSq) const {
    // Returns the line kind k when sq stands between the king and a BY rook or queen on a rank or
    // file, or a BY bishop or queen on a diagonal; otherwise 0. The king and the slider must both
    // show in the attacks along k from sq, and since the king blocks its own ray, the slider lies
    // on the other one.
    int k = direction[sq][kingSq];
    if (k == NO_LINE) return 0;
    uint64_t a = lineAttacks(sq, k);
    if (!(a & squareMask[kingSq])) return 0;
    const uint64_t sliders = isRankOrFile(k) ? rooksQueens(BY) : bishopsQueens(BY);
    return (a & sliders) ? k : 0;
}
// Explicit instantiations let callers in other files use both colours though the body lives here.
template int Board::pinnedBy<WHITE>(int, int) const;
template int Board::pinnedBy<BLACK>(int, int) const;

int Board::pinnedByBlackPiece(int sq, int kingSq) const { return pinnedBy<BLACK>(sq, kingSq); }
int Board::pinnedByWhitePiece(int sq, int kingSq) const { return pinnedBy<WHITE>(sq, kingSq); }

template <int US>
bool Board::moveLegal(const Move& m) {
    constexpr int THEM = XSIDE(US);
    int from = m.from(), to = m.to(), piece = m.getPiece();
    if (from > 63 || to > 63) return false;  // a damaged word must not index the tables
    // Tests the mover, the captured piece or an empty target, castling, pawn steps and slider
    // paths, but never whether the mover's king is left attacked.
    const uint64_t occ = occupied();
    if (piece == KING) {
        if (from != kingSquare(US)) return false;
    } else if (piece < PAWN || piece > KING || !(pieces(US, piece) & squareMask[from])) {
        return false;
    }
    // Side effect: the board's emptySquares is refreshed on every call that gets past the piece
    // test.
    emptySquares = ~occ;
    if (m.isCapture()) {
        int x = m.getCapturedPiece();
        if (x == KING) {
            if (to != kingSquare(THEM)) return false;
        } else if (x < PAWN || x > KING || !(pieces(THEM, x) & squareMask[to])) {
            return false;
        }
    } else if (occ & squareMask[to]) {
        return false;
    }
    if (m.isCastleMove()) {
        constexpr int SHORT_TO = castleSquares(US, true).kingTo, LONG_TO = castleSquares(US, false).kingTo;
        if (to == SHORT_TO) return castleOpen<US, true>();
        if (to == LONG_TO) return castleOpen<US, false>();
        return false;
    }
    if (m.isPawnMove()) {
        const int ahead = from + forwardStep(US);
        if (to == ahead) return true;
        if (m.isPawn2Squares()) return !(occ & squareMask[ahead]);
        if (!m.isEpCapture()) return true;
        return ep && to == ep;
    }
    int d = direction[from][to];
    switch (piece) {
        case KNIGHT: case KING: return true;
        case BISHOP: if (d != DIAG_H8A1_LINE && d != DIAG_A8H1_LINE) return false; break;
        case ROOK: if (d != RANK_LINE && d != FILE_LINE) return false; break;
        default: if (d == NO_LINE) return false; break;
    }
    return !(betweenSquares[from][to] & occ);
}

bool Board::whiteMoveLegal(const Move& m) { return moveLegal<WHITE>(m); }
bool Board::blackMoveLegal(const Move& m) { return moveLegal<BLACK>(m); }
