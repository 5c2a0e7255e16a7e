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
    const uint64_t queens = FAMILY == KNIGHT ? 0 : uint64_t(b.pieces(US, QUEEN));
    const uint64_t enemy = b.pieces(XSIDE(US));
    uint64_t movers = b.pieces(US, FAMILY) | queens;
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
    if (!b.pieces(US, KING)) return 1;
    const int from = b.kingSquare(US);
    const uint64_t a = kingMoves[from];
    pushQuiet<S>(l, from, KING, a & b.emptySquares);
    if (all && !pushCaptures<US, S>(l, b, from, KING, a & b.pieces(XSIDE(US)))) return 0;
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
    const uint64_t pawns = b.pieces(US, PAWN);
    uint64_t t = forward<US>(pawns & ~rowMask[seventhRank(US)], ONE_RANK) & b.emptySquares;
    // Single-step targets whose double step is open too.
    const uint64_t twoOpen = forward<XSIDE(US)>(b.emptySquares & rowMask[doubleStepRank(US)], ONE_RANK);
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
    const uint64_t pawns = b.pieces(US, PAWN);
    const uint64_t enemy = b.pieces(XSIDE(US));
    for (int wing = 0; wing < 2; ++wing) {
        // The step from the pawn to its target (a rank forward, a file aside), towards file a
        // first: the two add up where they go the same way, White's towards file a and
        // Black's towards file h.
        const int delta = (wing == 0) == (US == WHITE) ? ONE_RANK + ONE_FILE : ONE_RANK - ONE_FILE;
        uint64_t t = forward<US>(pawns & (wing == 0 ? notFileA : notFileH), delta) & enemy;
        while (t) {
            int to = popNext<S>(t);
            int x = b.pieceOn<XSIDE(US)>(to);
            if (x == KING) return 0;
            Move m = Move::build(US == WHITE ? to + delta : to - delta, to, PAWN, MF_CAPTURE | MF_PAWN, x);
            if (onLastRank(US, to)) {
                m.word |= MF_PROM;
                pushPromotions(l, m);
            } else {
                l.push(m);
            }
        }
    }
    if (b.ep) {
        uint64_t f = pawnAttacksOf(XSIDE(US))[b.ep] & pawns;
        while (f) l.push(epCaptureMove(popNext<S>(f), b.ep));
    }
    uint64_t t = forward<US>(pawns & rowMask[seventhRank(US)], ONE_RANK) & b.emptySquares;
    while (t) {
        int to = popNext<PROMOTIONS>(t);
        Move m = Move::build(to + BACK, to, PAWN, MF_PAWN | MF_PROM);
        pushPromotions(l, m);
    }
    return 1;
}

// White scans movers and targets from h1 towards a8, Black from a8 towards h1, but
// for the quiet moves and the captures of Black's full rank-and-file routine, which
// go from h1.
template <int US>
constexpr Scan SCAN = US == WHITE ? HIGH_FIRST : LOW_FIRST;

template <int US>
inline int fileRankMoves(Board& b, bool all) {
    return genFamily<US, ROOK, SCAN<US>, HIGH_FIRST, HIGH_FIRST>(b, true, all);
}
template <int US>
inline int diagonalMoves(Board& b, bool all) {
    return genFamily<US, BISHOP, SCAN<US>, SCAN<US>, SCAN<US>>(b, true, all);
}
template <int US>
inline int knightMovesOf(Board& b, bool all) {
    return genFamily<US, KNIGHT, SCAN<US>, SCAN<US>, SCAN<US>>(b, true, all);
}
template <int US>
inline int fileRankCaps(Board& b) {
    return genFamily<US, ROOK, SCAN<US>, SCAN<US>, SCAN<US>>(b, false, true);
}
template <int US>
inline int diagonalCaps(Board& b) {
    return genFamily<US, BISHOP, SCAN<US>, SCAN<US>, SCAN<US>>(b, false, true);
}

template <int US>
inline void genMoves(Board& b, bool all) {
    if (all) genPawnCaps<US, SCAN<US>>(b);
    fileRankMoves<US>(b, all);
    diagonalMoves<US>(b, all);
    knightMovesOf<US>(b, all);
    genKing<US, SCAN<US>>(b, all);
    genPawnPushes<US>(b);
}

template <int US>
inline void genCaptures(Board& b) {
    genPawnCaps<US, SCAN<US>>(b);
    fileRankCaps<US>(b);
    diagonalCaps<US>(b);
}

}  // namespace

// Without `all` the list keeps what it holds and gets the quiet moves alone, in the
// same order: the move picker's last stage.
int Board::gen(int ply, bool all) {
    startList(ply, all);
    if (side == WHITE) genMoves<WHITE>(*this, all);
    else genMoves<BLACK>(*this, all);
    return 1;
}

void Board::genPawnSliderCaps(int ply) {
    startList(ply, true);
    if (side == WHITE) genCaptures<WHITE>(*this);
    else genCaptures<BLACK>(*this);
}

int Board::genWhiteFileRankAttacks(int, bool all) { return fileRankMoves<WHITE>(*this, all); }
int Board::genWhiteDiagonalAttacks(int, bool all) { return diagonalMoves<WHITE>(*this, all); }
int Board::genWhiteKnightAttacks(int, bool all) { return knightMovesOf<WHITE>(*this, all); }
int Board::genWhiteKingAttacks(int, bool all) { return genKing<WHITE, SCAN<WHITE>>(*this, all); }
void Board::genWhitePawnNonCaps(int) { genPawnPushes<WHITE>(*this); }
int Board::genWhitePawnCaps(int) { return genPawnCaps<WHITE, SCAN<WHITE>>(*this); }
int Board::genWhiteFileRankCaps(int) { return fileRankCaps<WHITE>(*this); }
int Board::genWhiteDiagonalCaps(int) { return diagonalCaps<WHITE>(*this); }

int Board::genBlackFileRankAttacks(int, bool all) { return fileRankMoves<BLACK>(*this, all); }
int Board::genBlackDiagonalAttacks(int, bool all) { return diagonalMoves<BLACK>(*this, all); }
int Board::genBlackKnightAttacks(int, bool all) { return knightMovesOf<BLACK>(*this, all); }
int Board::genBlackKingAttacks(int, bool all) { return genKing<BLACK, SCAN<BLACK>>(*this, all); }
void Board::genBlackPawnNonCaps(int) { genPawnPushes<BLACK>(*this); }
int Board::genBlackPawnCaps(int) { return genPawnCaps<BLACK, SCAN<BLACK>>(*this); }
int Board::genBlackFileRankCaps(int) { return fileRankCaps<BLACK>(*this); }
int Board::genBlackDiagonalCaps(int) { return diagonalCaps<BLACK>(*this); }
