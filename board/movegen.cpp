#include "board/board.h"

namespace {

inline uint32_t word(int from, int to, int piece, uint32_t flags) {
    return static_cast<uint32_t>(from | to << 8 | piece << 16) | flags;
}

inline uint32_t captureWord(int from, int to, int piece, int captured) {
    return word(from, to, piece, MF_CAPTURE) | static_cast<uint32_t>(captured) << 19;
}

// Piece code 1..5 of the man of that colour on sq; 0 when it is the king (or nothing).
inline int capturedBlack(const Board& b, uint64_t m) {
    if (b.bPawns & m) return 1;
    if (b.bKnights & m) return 2;
    if (b.bBishops & m) return 3;
    if (b.bRooks & m) return 4;
    if (b.bQueens & m) return 5;
    return 0;
}

inline int capturedWhite(const Board& b, uint64_t m) {
    if (b.wPawns & m) return 1;
    if (b.wKnights & m) return 2;
    if (b.wBishops & m) return 3;
    if (b.wRooks & m) return 4;
    if (b.wQueens & m) return 5;
    return 0;
}

// Appends to a list through a count held in a register; the list's count is written
// back when the routine ends, whatever way it ends. Full lists drop further moves.
class Appender {
public:
    explicit Appender(MoveStack& list) : l(list), c(list.count) {}
    ~Appender() { l.count = c; }
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;
    void push(const Move& m) {
        if (c < MOVESTACK_SIZE) l.moves[c++] = m;
    }

private:
    MoveStack& l;
    int c;
};

}  // namespace

int Board::gen(int ply, bool all) {
    if (all) moveStacks[ply].count = 0;
    currentList = &moveStacks[ply];
    emptySquares = ~(wPieces | bPieces);
    if (side == WHITE) {
        if (all) genWhitePawnCaps(ply);
        genWhiteFileRankAttacks(ply, all);
        genWhiteDiagonalAttacks(ply, all);
        genWhiteKnightAttacks(ply, all);
        genWhiteKingAttacks(ply, all);
        genWhitePawnNonCaps(ply);
    } else {
        if (all) genBlackPawnCaps(ply);
        genBlackFileRankAttacks(ply, all);
        genBlackDiagonalAttacks(ply, all);
        genBlackKnightAttacks(ply, all);
        genBlackKingAttacks(ply, all);
        genBlackPawnNonCaps(ply);
    }
    return 1;
}

// ---- White pieces: movers and targets descending ----

int Board::genWhiteFileRankAttacks(int, bool all) {
    Appender l(*currentList);
    uint64_t movers = wRooks | wQueens;
    while (movers) {
        int from = popHigh(movers);
        int piece = (wQueens & squareMask[from]) ? QUEEN : ROOK;
        uint64_t a = rankFileAttacks(from);
        uint64_t t = a & emptySquares;
        while (t) l.push(Move(static_cast<int>(word(from, popHigh(t), piece, 0))));
        if (all) {
            t = a & bPieces;
            while (t) {
                int to = popHigh(t);
                int x = capturedBlack(*this, squareMask[to]);
                if (!x) return 0;
                l.push(Move(static_cast<int>(captureWord(from, to, piece, x))));
            }
        }
    }
    return 1;
}

int Board::genWhiteDiagonalAttacks(int, bool all) {
    Appender l(*currentList);
    uint64_t movers = wBishops | wQueens;
    while (movers) {
        int from = popHigh(movers);
        int piece = (wQueens & squareMask[from]) ? QUEEN : BISHOP;
        uint64_t a = diagAttacks(from);
        uint64_t t = a & emptySquares;
        while (t) l.push(Move(static_cast<int>(word(from, popHigh(t), piece, 0))));
        if (all) {
            t = a & bPieces;
            while (t) {
                int to = popHigh(t);
                int x = capturedBlack(*this, squareMask[to]);
                if (!x) return 0;
                l.push(Move(static_cast<int>(captureWord(from, to, piece, x))));
            }
        }
    }
    return 1;
}

int Board::genWhiteKnightAttacks(int, bool all) {
    Appender l(*currentList);
    uint64_t movers = wKnights;
    while (movers) {
        int from = popHigh(movers);
        uint64_t a = knightMoves[from];
        uint64_t t = a & emptySquares;
        while (t) l.push(Move(static_cast<int>(word(from, popHigh(t), KNIGHT, 0))));
        if (all) {
            t = a & bPieces;
            while (t) {
                int to = popHigh(t);
                int x = capturedBlack(*this, squareMask[to]);
                if (!x) return 0;
                l.push(Move(static_cast<int>(captureWord(from, to, KNIGHT, x))));
            }
        }
    }
    return 1;
}

int Board::genWhiteKingAttacks(int, bool all) {
    Appender l(*currentList);
    if (!wKing) return 1;
    int from = wKingSquare;
    uint64_t a = kingMoves[from];
    uint64_t t = a & emptySquares;
    while (t) l.push(Move(static_cast<int>(word(from, popHigh(t), KING, 0))));
    if (all) {
        t = a & bPieces;
        while (t) {
            int to = popHigh(t);
            int x = getBlackPieceFromBBs(to);
            if (x == KING) return 0;
            l.push(Move(static_cast<int>(captureWord(from, to, KING, x))));
        }
    }
    if (castleOpen<WHITE, true>()) l.push(castleMove(WHITE, true));
    if (castleOpen<WHITE, false>()) l.push(castleMove(WHITE, false));
    return 1;
}

void Board::genWhitePawnNonCaps(int) {
    Appender l(*currentList);
    uint64_t t = ((wPawns & ~rowMask[1]) >> 8) & emptySquares;
    // Single-step targets whose double step is open too.
    const uint64_t twoOpen = (emptySquares << 8) & rowMask[5];
    while (t) {
        int to = popHigh(t);
        l.push(Move(static_cast<int>(word(to + 8, to, PAWN, MF_PAWN))));
        if (twoOpen & squareMask[to]) l.push(Move(static_cast<int>(word(to + 8, to - 8, PAWN, MF_PAWN | MF_PAWN2))));
    }
}

int Board::genWhitePawnCaps(int) {
    Appender l(*currentList);
    for (int side9 = 0; side9 < 2; ++side9) {
        int delta = side9 == 0 ? 9 : 7;
        uint64_t t = ((wPawns & (side9 == 0 ? notFileA : notFileH)) >> delta) & bPieces;
        while (t) {
            int to = popHigh(t);
            int x = capturedBlack(*this, squareMask[to]);
            if (!x) return 0;
            Move m(static_cast<int>(captureWord(to + delta, to, PAWN, x) | MF_PAWN));
            if (to < 8) {
                m.word |= MF_PROM;
                pushPromotions(l, m);
            } else {
                l.push(m);
            }
        }
    }
    if (ep) {
        uint64_t f = blackPawnAttacks[ep] & wPawns;
        while (f) l.push(Move(static_cast<int>(word(popHigh(f), ep, PAWN, MF_EP | MF_PAWN) | PAWN << 19)));
    }
    uint64_t t = ((wPawns & rowMask[1]) >> 8) & emptySquares;
    while (t) {
        int to = popLow(t);
        Move m(static_cast<int>(word(to + 8, to, PAWN, MF_PAWN | MF_PROM)));
        pushPromotions(l, m);
    }
    return 1;
}

int Board::genWhiteFileRankCaps(int) {
    Appender l(*currentList);
    uint64_t movers = wRooks | wQueens;
    while (movers) {
        int from = popHigh(movers);
        int piece = (wQueens & squareMask[from]) ? QUEEN : ROOK;
        uint64_t t = rankFileAttacks(from) & bPieces;
        while (t) {
            int to = popHigh(t);
            int x = capturedBlack(*this, squareMask[to]);
            if (!x) return 0;
            l.push(Move(static_cast<int>(captureWord(from, to, piece, x))));
        }
    }
    return 1;
}

int Board::genWhiteDiagonalCaps(int) {
    Appender l(*currentList);
    uint64_t movers = wBishops | wQueens;
    while (movers) {
        int from = popHigh(movers);
        int piece = (wQueens & squareMask[from]) ? QUEEN : BISHOP;
        uint64_t t = diagAttacks(from) & bPieces;
        while (t) {
            int to = popHigh(t);
            int x = capturedBlack(*this, squareMask[to]);
            if (!x) return 0;
            l.push(Move(static_cast<int>(captureWord(from, to, piece, x))));
        }
    }
    return 1;
}

// ---- Black pieces: movers ascending ----

int Board::genBlackFileRankAttacks(int, bool all) {
    Appender l(*currentList);
    uint64_t movers = bRooks | bQueens;
    while (movers) {
        int from = popLow(movers);
        int piece = (bQueens & squareMask[from]) ? QUEEN : ROOK;
        uint64_t a = rankFileAttacks(from);
        uint64_t t = a & emptySquares;
        while (t) l.push(Move(static_cast<int>(word(from, popHigh(t), piece, 0))));
        if (all) {
            t = a & wPieces;
            while (t) {
                int to = popHigh(t);
                int x = capturedWhite(*this, squareMask[to]);
                if (!x) return 0;
                l.push(Move(static_cast<int>(captureWord(from, to, piece, x))));
            }
        }
    }
    return 1;
}

int Board::genBlackDiagonalAttacks(int, bool all) {
    Appender l(*currentList);
    uint64_t movers = bBishops | bQueens;
    while (movers) {
        int from = popLow(movers);
        int piece = (bQueens & squareMask[from]) ? QUEEN : BISHOP;
        uint64_t a = diagAttacks(from);
        uint64_t t = a & emptySquares;
        while (t) l.push(Move(static_cast<int>(word(from, popLow(t), piece, 0))));
        if (all) {
            t = a & wPieces;
            while (t) {
                int to = popLow(t);
                int x = capturedWhite(*this, squareMask[to]);
                if (!x) return 0;
                l.push(Move(static_cast<int>(captureWord(from, to, piece, x))));
            }
        }
    }
    return 1;
}

int Board::genBlackKnightAttacks(int, bool all) {
    Appender l(*currentList);
    uint64_t movers = bKnights;
    while (movers) {
        int from = popLow(movers);
        uint64_t a = knightMoves[from];
        uint64_t t = a & emptySquares;
        while (t) l.push(Move(static_cast<int>(word(from, popLow(t), KNIGHT, 0))));
        if (all) {
            t = a & wPieces;
            while (t) {
                int to = popLow(t);
                int x = capturedWhite(*this, squareMask[to]);
                if (!x) return 0;
                l.push(Move(static_cast<int>(captureWord(from, to, KNIGHT, x))));
            }
        }
    }
    return 1;
}

int Board::genBlackKingAttacks(int, bool all) {
    Appender l(*currentList);
    if (!bKing) return 1;
    int from = bKingSquare;
    uint64_t a = kingMoves[from];
    uint64_t t = a & emptySquares;
    while (t) l.push(Move(static_cast<int>(word(from, popLow(t), KING, 0))));
    if (all) {
        t = a & wPieces;
        while (t) {
            int to = popLow(t);
            int x = getWhitePieceFromBBs(to);
            if (x == KING) return 0;
            l.push(Move(static_cast<int>(captureWord(from, to, KING, x))));
        }
    }
    if (castleOpen<BLACK, true>()) l.push(castleMove(BLACK, true));
    if (castleOpen<BLACK, false>()) l.push(castleMove(BLACK, false));
    return 1;
}

void Board::genBlackPawnNonCaps(int) {
    Appender l(*currentList);
    uint64_t t = ((bPawns & ~rowMask[6]) << 8) & emptySquares;
    const uint64_t twoOpen = (emptySquares >> 8) & rowMask[2];
    while (t) {
        int to = popHigh(t);
        l.push(Move(static_cast<int>(word(to - 8, to, PAWN, MF_PAWN))));
        if (twoOpen & squareMask[to]) l.push(Move(static_cast<int>(word(to - 8, to + 8, PAWN, MF_PAWN | MF_PAWN2))));
    }
}

int Board::genBlackPawnCaps(int) {
    Appender l(*currentList);
    for (int side7 = 0; side7 < 2; ++side7) {
        int delta = side7 == 0 ? 7 : 9;
        uint64_t t = ((bPawns & (side7 == 0 ? notFileA : notFileH)) << delta) & wPieces;
        while (t) {
            int to = popLow(t);
            int x = capturedWhite(*this, squareMask[to]);
            if (!x) return 0;
            Move m(static_cast<int>(captureWord(to - delta, to, PAWN, x) | MF_PAWN));
            if (to >= 56) {
                m.word |= MF_PROM;
                pushPromotions(l, m);
            } else {
                l.push(m);
            }
        }
    }
    if (ep) {
        uint64_t f = whitePawnAttacks[ep] & bPawns;
        while (f) l.push(Move(static_cast<int>(word(popLow(f), ep, PAWN, MF_EP | MF_PAWN) | PAWN << 19)));
    }
    uint64_t t = ((bPawns & rowMask[6]) << 8) & emptySquares;
    while (t) {
        int to = popHigh(t);
        Move m(static_cast<int>(word(to - 8, to, PAWN, MF_PAWN | MF_PROM)));
        pushPromotions(l, m);
    }
    return 1;
}

int Board::genBlackFileRankCaps(int) {
    Appender l(*currentList);
    uint64_t movers = bRooks | bQueens;
    while (movers) {
        int from = popLow(movers);
        int piece = (bQueens & squareMask[from]) ? QUEEN : ROOK;
        uint64_t t = rankFileAttacks(from) & wPieces;
        while (t) {
            int to = popLow(t);
            int x = capturedWhite(*this, squareMask[to]);
            if (!x) return 0;
            l.push(Move(static_cast<int>(captureWord(from, to, piece, x))));
        }
    }
    return 1;
}

int Board::genBlackDiagonalCaps(int) {
    Appender l(*currentList);
    uint64_t movers = bBishops | bQueens;
    while (movers) {
        int from = popLow(movers);
        int piece = (bQueens & squareMask[from]) ? QUEEN : BISHOP;
        uint64_t t = diagAttacks(from) & wPieces;
        while (t) {
            int to = popLow(t);
            int x = capturedWhite(*this, squareMask[to]);
            if (!x) return 0;
            l.push(Move(static_cast<int>(captureWord(from, to, piece, x))));
        }
    }
    return 1;
}
