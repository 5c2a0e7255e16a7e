#include "board/board.h"

namespace {

// The line attack set of sq along one line kind (1 rank, 2 file, 3 step-7 diagonal, 4 step-9 diagonal).
inline uint64_t lineAttacks(const Board& b, int sq, int kind) {
    switch (kind) {
        case 1: return rankAttacks[sq][GET_RANK(b.wPieces | b.bPieces, sq)];
        case 2: return fileAttacks[sq][fileByte(b.wPiec90C | b.bPiec90C, sq)];
        case 3: return diagH8A1Attacks[sq][diagByteAC(b.wPiec45AC | b.bPiec45AC, sq)];
        case 4: return diagA8H1Attacks[sq][diagByteC(b.wPiec45C | b.bPiec45C, sq)];
        default: return 0;
    }
}

}  // namespace

int Board::pinnedByBlackPiece(int sq, int kingSq) const {
    int k = direction[sq][kingSq];
    if (k == 0) return 0;
    uint64_t a = lineAttacks(*this, sq, k);
    if (!(a & squareMask[kingSq])) return 0;
    uint64_t sliders = (k <= 2) ? (bRooks | bQueens) : (bBishops | bQueens);
    return (a & sliders) ? k : 0;
}

int Board::pinnedByWhitePiece(int sq, int kingSq) const {
    int k = direction[sq][kingSq];
    if (k == 0) return 0;
    uint64_t a = lineAttacks(*this, sq, k);
    if (!(a & squareMask[kingSq])) return 0;
    uint64_t sliders = (k <= 2) ? (wRooks | wQueens) : (wBishops | wQueens);
    return (a & sliders) ? k : 0;
}

bool Board::whiteMoveLegal(const Move& m) {
    int from = m.from(), to = m.to(), piece = m.getPiece();
    if (from > 63 || to > 63) return false;  // a damaged word must not index the tables
    uint64_t occ = wPieces | bPieces;
    switch (piece) {
        case 1: if (!(wPawns & squareMask[from])) return false; break;
        case 2: if (!(wKnights & squareMask[from])) return false; break;
        case 3: if (!(wBishops & squareMask[from])) return false; break;
        case 4: if (!(wRooks & squareMask[from])) return false; break;
        case 5: if (!(wQueens & squareMask[from])) return false; break;
        case 6: if (from != wKingSquare) return false; break;
        default: return false;
    }
    emptySquares = ~occ;
    if (m.isCapture()) {
        int x = m.getCapturedPiece();
        if (x == 6) {
            if (to != bKingSquare) return false;
        } else if (x < 1 || x > 6 || !(*pieceBoards[1][x] & squareMask[to])) {
            return false;
        }
    } else if (occ & squareMask[to]) {
        return false;
    }
    if (m.isCastleMove()) {
        if (to == 62)
            return (castle & 1) && !(wShortCastlePath & occ) && (wKing & squareMask[60]) &&
                   (wRooks & squareMask[63]) && !isAttacked(61, 1) && !isAttacked(62, 1) && !isAttacked(60, 1);
        if (to == 58)
            return (castle & 2) && !(wLongCastlePath & occ) && (wKing & squareMask[60]) &&
                   (wRooks & squareMask[56]) && !isAttacked(58, 1) && !isAttacked(59, 1) && !isAttacked(60, 1);
        return false;
    }
    if (m.isPawnMove()) {
        if (from - to == 8) return true;
        if (m.isPawn2Squares()) return !(occ & squareMask[from - 8]);
        if (!m.isEpCapture()) return true;
        return ep && to == ep;
    }
    int d = direction[from][to];
    switch (piece) {
        case 2: case 6: return true;
        case 3: if (d != 3 && d != 4) return false; break;
        case 4: if (d != 1 && d != 2) return false; break;
        default: if (d == 0) return false; break;
    }
    return !(betweenSquares[from][to] & occ);
}

bool Board::blackMoveLegal(const Move& m) {
    int from = m.from(), to = m.to(), piece = m.getPiece();
    if (from > 63 || to > 63) return false;  // a damaged word must not index the tables
    uint64_t occ = wPieces | bPieces;
    switch (piece) {
        case 1: if (!(bPawns & squareMask[from])) return false; break;
        case 2: if (!(bKnights & squareMask[from])) return false; break;
        case 3: if (!(bBishops & squareMask[from])) return false; break;
        case 4: if (!(bRooks & squareMask[from])) return false; break;
        case 5: if (!(bQueens & squareMask[from])) return false; break;
        case 6: if (from != bKingSquare) return false; break;
        default: return false;
    }
    emptySquares = ~occ;
    if (m.isCapture()) {
        int x = m.getCapturedPiece();
        if (x == 6) {
            if (to != wKingSquare) return false;
        } else if (x < 1 || x > 6 || !(*pieceBoards[2][x] & squareMask[to])) {
            return false;
        }
    } else if (occ & squareMask[to]) {
        return false;
    }
    if (m.isCastleMove()) {
        if (to == 6)
            return (castle & 4) && !(bShortCastlePath & occ) && (bKing & squareMask[4]) &&
                   (bRooks & squareMask[7]) && !isAttacked(5, 2) && !isAttacked(6, 2) && !isAttacked(4, 2);
        if (to == 2)
            return (castle & 8) && !(bLongCastlePath & occ) && (bKing & squareMask[4]) &&
                   (bRooks & squareMask[0]) && !isAttacked(2, 2) && !isAttacked(3, 2) && !isAttacked(4, 2);
        return false;
    }
    if (m.isPawnMove()) {
        if (to - from == 8) return true;
        if (m.isPawn2Squares()) return !(occ & squareMask[from + 8]);
        if (!m.isEpCapture()) return true;
        return ep && to == ep;
    }
    int d = direction[from][to];
    switch (piece) {
        case 2: case 6: return true;
        case 3: if (d != 3 && d != 4) return false; break;
        case 4: if (d != 1 && d != 2) return false; break;
        default: if (d == 0) return false; break;
    }
    return !(betweenSquares[from][to] & occ);
}
