#include "board/board.h"
#include "board/capture_push.h"

namespace {

// Quiet moves from `from` to the squares of t.
template <Scan S>
inline void pushQuiet(Appender& l, int from, int piece, uint64_t t) {
    while (t) l.push(Move::build(from, popNext<S>(t), piece, 0));
}

// One family of movers: ROOK (rooks and queens along ranks and files), BISHOP
// (bishops and queens along diagonals) or KNIGHT. Movers in order M, their quiet
// moves in order Q when `quiet`, their captures in order C when `caps`. 0 at a
// king capture, else 1.
template <int US, int FAMILY, Scan M, Scan Q, Scan C>
inline int genFamily(Board& b, bool quiet, bool caps) {
    Appender l(*b.currentList);
    const uint64_t queens = FAMILY == KNIGHT ? 0 : uint64_t(US == WHITE ? b.wQueens : b.bQueens);
    const uint64_t enemy = US == WHITE ? b.bPieces : b.wPieces;
    uint64_t movers = FAMILY == ROOK     ? uint64_t(US == WHITE ? b.wRooks : b.bRooks) | queens
                      : FAMILY == BISHOP ? uint64_t(US == WHITE ? b.wBishops : b.bBishops) | queens
                                         : uint64_t(US == WHITE ? b.wKnights : b.bKnights);
    while (movers) {
        int from = popNext<M>(movers);
        int piece = (queens & squareMask[from]) ? QUEEN : FAMILY;
        uint64_t a = FAMILY == ROOK ? b.rankFileAttacks(from) : FAMILY == BISHOP ? b.diagAttacks(from) : knightMoves[from];
        if (quiet) pushQuiet<Q>(l, from, piece, a & b.emptySquares);
        if (caps && !pushCaptures<US, C>(l, b, from, piece, a & enemy)) return 0;
    }
    return 1;
}

// King moves in order S, captures only with `all`, then castling short before long.
template <int US, Scan S>
inline int genKing(Board& b, bool all) {
    Appender l(*b.currentList);
    if (!(US == WHITE ? b.wKing : b.bKing)) return 1;
    const int from = US == WHITE ? b.wKingSquare : b.bKingSquare;
    const uint64_t a = kingMoves[from];
    pushQuiet<S>(l, from, KING, a & b.emptySquares);
    if (all && !pushCaptures<US, S>(l, b, from, KING, a & (US == WHITE ? b.bPieces : b.wPieces))) return 0;
    if (b.castleOpen<US, true>()) l.push(castleMove(US, true));
    if (b.castleOpen<US, false>()) l.push(castleMove(US, false));
    return 1;
}

// n squares towards the enemy's back rank.
template <int US>
inline uint64_t forward(uint64_t b, int n) {
    return US == WHITE ? b >> n : b << n;
}

// Pushes that do not promote, by target from h1 towards a8, each single step
// followed by its double step when that is open.
template <int US>
inline void genPawnPushes(Board& b) {
    Appender l(*b.currentList);
    constexpr int BACK = -forwardStep(US);  // from the target back to the pawn
    const uint64_t pawns = US == WHITE ? b.wPawns : b.bPawns;
    constexpr int SEVENTH = US == WHITE ? RANK_7 : RANK_2, THIRD = US == WHITE ? RANK_3 : RANK_6;
    uint64_t t = forward<US>(pawns & ~rowMask[SEVENTH], ONE_RANK) & b.emptySquares;
    // Single-step targets whose double step is open too.
    const uint64_t twoOpen = forward<XSIDE(US)>(b.emptySquares, ONE_RANK) & rowMask[THIRD];
    while (t) {
        int to = popHigh(t);
        l.push(Move::build(to + BACK, to, PAWN, MF_PAWN));
        if (twoOpen & squareMask[to])
            l.push(Move::build(to + BACK, to - BACK, PAWN, MF_PAWN | MF_PAWN2));
    }
}

// Pawn captures towards file a, then towards file h (order S, promoting on the last
// rank), en passant (order S), then push promotions (the other order). 0 at a king
// capture, else 1.
template <int US, Scan S>
inline int genPawnCaps(Board& b) {
    constexpr Scan PROMOTIONS = S == HIGH_FIRST ? LOW_FIRST : HIGH_FIRST;
    constexpr int BACK = -forwardStep(US);
    Appender l(*b.currentList);
    const uint64_t pawns = US == WHITE ? b.wPawns : b.bPawns;
    for (int wing = 0; wing < 2; ++wing) {
        // The step from the pawn to its target (a rank forward, a file aside), towards file a
        // first: the two add up where they go the same way, White's towards file a and
        // Black's towards file h.
        const int delta = (wing == 0) == (US == WHITE) ? ONE_RANK + ONE_FILE : ONE_RANK - ONE_FILE;
        uint64_t t = forward<US>(pawns & (wing == 0 ? notFileA : notFileH), delta) &
                     (US == WHITE ? b.bPieces : b.wPieces);
        while (t) {
            int to = popNext<S>(t);
            int x = b.pieceOn<XSIDE(US)>(to);
            if (x == KING) return 0;
            Move m = Move::build(US == WHITE ? to + delta : to - delta, to, PAWN, MF_CAPTURE | MF_PAWN, x);
            if (US == WHITE ? to <= SQ_H8 : to >= SQ_A1) {  // the last rank
                m.word |= MF_PROM;
                pushPromotions(l, m);
            } else {
                l.push(m);
            }
        }
    }
    if (b.ep) {
        uint64_t f = (US == WHITE ? blackPawnAttacks : whitePawnAttacks)[b.ep] & pawns;
        while (f) l.push(epCaptureMove(popNext<S>(f), b.ep));
    }
    uint64_t t = forward<US>(pawns & rowMask[US == WHITE ? RANK_7 : RANK_2], ONE_RANK) & b.emptySquares;
    while (t) {
        int to = popNext<PROMOTIONS>(t);
        Move m = Move::build(to + BACK, to, PAWN, MF_PAWN | MF_PROM);
        pushPromotions(l, m);
    }
    return 1;
}

// Each colour's routines under one set of names, so that each order of generation
// below is written once for both colours.
template <int US>
struct Routines;
template <>
struct Routines<WHITE> {
    static constexpr int (Board::*pawnCaps)(int) = &Board::genWhitePawnCaps;
    static constexpr int (Board::*fileRank)(int, bool) = &Board::genWhiteFileRankAttacks;
    static constexpr int (Board::*diagonal)(int, bool) = &Board::genWhiteDiagonalAttacks;
    static constexpr int (Board::*knight)(int, bool) = &Board::genWhiteKnightAttacks;
    static constexpr int (Board::*king)(int, bool) = &Board::genWhiteKingAttacks;
    static constexpr void (Board::*pawnPushes)(int) = &Board::genWhitePawnNonCaps;
    static constexpr int (Board::*fileRankCaps)(int) = &Board::genWhiteFileRankCaps;
    static constexpr int (Board::*diagonalCaps)(int) = &Board::genWhiteDiagonalCaps;
};
template <>
struct Routines<BLACK> {
    static constexpr int (Board::*pawnCaps)(int) = &Board::genBlackPawnCaps;
    static constexpr int (Board::*fileRank)(int, bool) = &Board::genBlackFileRankAttacks;
    static constexpr int (Board::*diagonal)(int, bool) = &Board::genBlackDiagonalAttacks;
    static constexpr int (Board::*knight)(int, bool) = &Board::genBlackKnightAttacks;
    static constexpr int (Board::*king)(int, bool) = &Board::genBlackKingAttacks;
    static constexpr void (Board::*pawnPushes)(int) = &Board::genBlackPawnNonCaps;
    static constexpr int (Board::*fileRankCaps)(int) = &Board::genBlackFileRankCaps;
    static constexpr int (Board::*diagonalCaps)(int) = &Board::genBlackDiagonalCaps;
};

// Calls f with the routines of the side to move: gen and genPawnSliderCaps choose
// the colour here (the evasions and the move picker choose it themselves).
template <class F>
inline void withSideToMove(Board& b, F&& f) {
    if (b.side == WHITE) f(Routines<WHITE>());
    else f(Routines<BLACK>());
}

// Makes list ply the current list, emptied when `clear`, and refreshes the empty squares.
inline void startList(Board& b, int ply, bool clear) {
    if (clear) b.moveStacks[ply].count = 0;
    b.currentList = &b.moveStacks[ply];
    b.emptySquares = ~(b.wPieces | b.bPieces);
}

}  // namespace

// Without `all` the list keeps what it holds and gets the quiet moves alone, in the
// same order: the move picker's last stage.
int Board::gen(int ply, bool all) {
    startList(*this, ply, all);
    withSideToMove(*this, [&](auto r) {
        using R = decltype(r);
        if (all) (this->*R::pawnCaps)(ply);
        (this->*R::fileRank)(ply, all);
        (this->*R::diagonal)(ply, all);
        (this->*R::knight)(ply, all);
        (this->*R::king)(ply, all);
        (this->*R::pawnPushes)(ply);
    });
    return 1;
}

void Board::genPawnSliderCaps(int ply) {
    startList(*this, ply, true);
    withSideToMove(*this, [&](auto r) {
        using R = decltype(r);
        (this->*R::pawnCaps)(ply);
        (this->*R::fileRankCaps)(ply);
        (this->*R::diagonalCaps)(ply);
    });
}

// White: movers and targets from h1 towards a8.

int Board::genWhiteFileRankAttacks(int, bool all) {
    return genFamily<WHITE, ROOK, HIGH_FIRST, HIGH_FIRST, HIGH_FIRST>(*this, true, all);
}
int Board::genWhiteDiagonalAttacks(int, bool all) {
    return genFamily<WHITE, BISHOP, HIGH_FIRST, HIGH_FIRST, HIGH_FIRST>(*this, true, all);
}
int Board::genWhiteKnightAttacks(int, bool all) {
    return genFamily<WHITE, KNIGHT, HIGH_FIRST, HIGH_FIRST, HIGH_FIRST>(*this, true, all);
}
int Board::genWhiteKingAttacks(int, bool all) { return genKing<WHITE, HIGH_FIRST>(*this, all); }
void Board::genWhitePawnNonCaps(int) { genPawnPushes<WHITE>(*this); }
int Board::genWhitePawnCaps(int) { return genPawnCaps<WHITE, HIGH_FIRST>(*this); }
int Board::genWhiteFileRankCaps(int) {
    return genFamily<WHITE, ROOK, HIGH_FIRST, HIGH_FIRST, HIGH_FIRST>(*this, false, true);
}
int Board::genWhiteDiagonalCaps(int) {
    return genFamily<WHITE, BISHOP, HIGH_FIRST, HIGH_FIRST, HIGH_FIRST>(*this, false, true);
}

// Black: movers and targets from a8 towards h1, but for the quiet moves and the
// captures of its full rank-and-file routine, which go from h1.

int Board::genBlackFileRankAttacks(int, bool all) {
    return genFamily<BLACK, ROOK, LOW_FIRST, HIGH_FIRST, HIGH_FIRST>(*this, true, all);
}
int Board::genBlackDiagonalAttacks(int, bool all) {
    return genFamily<BLACK, BISHOP, LOW_FIRST, LOW_FIRST, LOW_FIRST>(*this, true, all);
}
int Board::genBlackKnightAttacks(int, bool all) {
    return genFamily<BLACK, KNIGHT, LOW_FIRST, LOW_FIRST, LOW_FIRST>(*this, true, all);
}
int Board::genBlackKingAttacks(int, bool all) { return genKing<BLACK, LOW_FIRST>(*this, all); }
void Board::genBlackPawnNonCaps(int) { genPawnPushes<BLACK>(*this); }
int Board::genBlackPawnCaps(int) { return genPawnCaps<BLACK, LOW_FIRST>(*this); }
int Board::genBlackFileRankCaps(int) {
    return genFamily<BLACK, ROOK, LOW_FIRST, LOW_FIRST, LOW_FIRST>(*this, false, true);
}
int Board::genBlackDiagonalCaps(int) {
    return genFamily<BLACK, BISHOP, LOW_FIRST, LOW_FIRST, LOW_FIRST>(*this, false, true);
}
