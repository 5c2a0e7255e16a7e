// Staged static evaluation. Everything is summed in White's view and turned
// to the side to move's view at the end; divisions truncate toward zero.
// The pawn and piece terms are templates over the colour, always inlined, so each
// colour's copy is compiled with its scan order, masks, rows and square arithmetic
// fixed instead of carrying those choices into the innermost loops.
#include "search/eval.h"

#include <iostream>

#include "board/bitboard.h"
#include "board/board.h"
#include "search/phash.h"
#include "search/recognizer.h"

namespace {

// The weights, in centipawns.

// The lazy exit: the terms after it rarely move the score by more than this.
constexpr int LAZY_MARGIN = 88;

// Trade term: a minor piece given for pawns, or a rook for one minor, or two
// minors for a rook.
constexpr int BAD_TRADE = 65;

// Endgame stage.
// A lone rook against a lone minor piece, pawns on the board.
constexpr int ROOK_VS_MINOR = 80;
// The side that is QUEEN_LEAD or more behind and keeps its queen has play left.
constexpr int QUEEN_LEAD = 400;
constexpr int QUEEN_COUNTERPLAY = 75;
// A drawish ending's score is divided by this.
constexpr int DRAWISH_DIVISOR = 16;
// Without pawns, a material difference beyond this is not drawish.
constexpr int DRAWISH_MATERIAL = 325;

// Pawn structure.
constexpr int DOUBLED_PAWN = 6;
// A pawn with one of its own beside it, on the file to its right.
constexpr int PAWN_DUO = 1;
constexpr int ISOLATED_PAWN = 9;
// Several pawns isolated on one file: once for the file.
constexpr int DOUBLED_ISOLATED = 25;
constexpr int BACKWARD_PAWN = 3;
// The passed-pawn and blockade bonuses count bonus * stage / STAGE_DIVISOR.
constexpr int STAGE_DIVISOR = 4;
// Two passers on neighbouring files, level or one row apart, far up: times the stage.
constexpr int CONNECTED_PASSERS = 20;
// An outside passer stands at least this many files outside the other pawns,
// which may reach no further than the c- or the f-file on the other wing.
constexpr int OUTSIDE_DISTANCE = 2;
// The structure sum counts STRUCTURE_*/64 in the opening stages.
constexpr int STRUCTURE_OPENING = 56;
constexpr int STRUCTURE_EARLY_MIDDLE = 60;
constexpr int STRUCTURE_DIVISOR = 64;

// Pawn race in the endgame: half-moves to promote, NO_RACE when no pawn runs;
// a runner wins when it is more than RACE_LEAD half-moves ahead, worth a queen
// less two pawns and RACE_STEP for each of its half-moves.
constexpr int NO_RACE = 100;
constexpr int RACE_LEAD = 2;
constexpr int RACE_STEP = 5;

// Pieces near the enemy king: at a distance d within TROPISM_RANGE, a minor piece
// gets MINOR_TROPISM - MINOR_TROPISM_STEP * d, a rook ROOK_TROPISM - ROOK_TROPISM_STEP * d,
// a queen QUEEN_TROPISM - QUEEN_TROPISM_LINEAR * d + QUEEN_TROPISM_SQUARE * d * d: at
// distances 1, 2 and 3 a minor piece 18, 12 and 6, a rook 15, 10 and 5, a queen 54, 24 and 6.
constexpr int TROPISM_RANGE = 3;
constexpr int MINOR_TROPISM = 24, MINOR_TROPISM_STEP = 6;
constexpr int ROOK_TROPISM = 20, ROOK_TROPISM_STEP = 5;
constexpr int QUEEN_TROPISM = 96, QUEEN_TROPISM_LINEAR = 48, QUEEN_TROPISM_SQUARE = 6;

// Bishops.
// A bishop on a7 or h7 shut in by an enemy pawn on b6 or g6 (for Black on a2 or
// h2 by a pawn on b3 or g3).
constexpr int TRAPPED_BISHOP = 103;
constexpr int BISHOP_PAIR = 6;

// Rooks.
constexpr int ROOK_OPEN_FILE = 11;
constexpr int ROOK_HALF_OPEN_FILE = 7;
constexpr int ROOKS_ON_SEVENTH = 15;
// A rook with no move along its rank and file, and one with a single move.
constexpr int ROOK_SHUT_IN = 15;
constexpr int ROOK_ONE_MOVE = 7;

// A queen and a rook on the seventh rank.
constexpr int QUEEN_ROOK_SEVENTH = 15;

// King safety: the king's file open or half open while the enemy has a rook or
// a queen; no castling done and none left; the pawn shield, counted as
// SHIELD_FRONT for a pawn right in front of the king else SHIELD_FRONT_FAR for
// one a step further, and SHIELD_SIDE or SHIELD_SIDE_FAR on each neighbouring file.
constexpr int KING_OPEN_FILE = 38;
constexpr int KING_HALF_OPEN_FILE = 27;
constexpr int KING_UNCASTLED = 26;
constexpr int SHIELD_FRONT = 4, SHIELD_FRONT_FAR = 2;
constexpr int SHIELD_SIDE = 2, SHIELD_SIDE_FAR = 1;

// Stages; the knight and bishop tables have one entry for stages 0-1 and one for 2-3.
constexpr int STAGE_OPENING = 0, STAGE_EARLY_MIDDLE = 1, STAGE_LATE_MIDDLE = 2, STAGE_ENDGAME = 3;
// The stage from the pawns and the other men (kings included) on the board: more
// than OPENING_MEN of each is the opening, OPENING_MEN men or more the early middle
// game, and so are more than MIDDLE_MEN of each; else ENDGAME_MEN or fewer pawns or
// men is the endgame, and the rest the late middle game.
constexpr int OPENING_MEN = 12, MIDDLE_MEN = 10, ENDGAME_MEN = 6;
constexpr int pairTable(int stage) { return stage >= STAGE_LATE_MIDDLE; }

// How many files there are (FILE_A to FILE_H).
constexpr int FILE_COUNT = 8;

constexpr int WHITE_CASTLING = CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG;
constexpr int BLACK_CASTLING = CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG;

// Material signatures the endgame terms test.
constexpr int SIG_BISHOP_PAWNS = SIG_BISHOP | SIG_PAWN;
constexpr int SIG_ROOK_KNIGHT_PAWNS = SIG_ROOK | SIG_KNIGHT | SIG_PAWN;
constexpr int SIG_ROOK_BISHOP_PAWNS = SIG_ROOK | SIG_BISHOP | SIG_PAWN;

inline int lowBit8(unsigned x) { return __builtin_ctz(x); }
inline int highBit8(unsigned x) { return 31 - __builtin_clz(x); }

// The pawn shield of a king on k whose pawns advance by ahead: on the king's file
// and on each neighbouring file, a pawn one rank ahead, or else one two ranks ahead.
__attribute__((always_inline)) inline int shieldCount(uint64_t pawns, int k, int ahead) {
    // near: the square one rank ahead on a file of the shield
    const auto file = [pawns, ahead](int near, int nearCount, int farCount) {
        return (pawns & squareMask[near]) ? nearCount : ((pawns & squareMask[near + ahead]) ? farCount : 0);
    };
    const int f = COL(k);
    int c = file(k + ahead, SHIELD_FRONT, SHIELD_FRONT_FAR);
    if (f > FILE_A) c += file(k - ONE_FILE + ahead, SHIELD_SIDE, SHIELD_SIDE_FAR);
    if (f < FILE_H) c += file(k + ONE_FILE + ahead, SHIELD_SIDE, SHIELD_SIDE_FAR);
    return c;
}

inline int sideView(const Board* b, int s) { return b->side == WHITE ? s : -s; }

// Colour C's side of the board. relativeSquare and relativeRow (board/move.h) give C's
// square or row as White would see it (Black's mirrored), so that one rule serves both colours.
template <int C>
inline int relativeSquare(int sq) { return C == WHITE ? sq : Eval::mirror(sq); }
// How many rows a pawn of colour C on row has come from C's first rank.
template <int C>
constexpr int advanced(int row) { return RANK_1 - relativeRow(C, row); }
template <int C>
inline bool noPawnOn(const PTTe* e, int f) { return C == WHITE ? e->noWhitePawnOn(f) : e->noBlackPawnOn(f); }
template <int C>
inline unsigned passedFilesOf(const PTTe* e) { return C == WHITE ? e->wPassedFiles : e->bPassedFiles; }

// A term for colour C, counted from White's view.
template <int C>
__attribute__((always_inline)) inline void award(int& d, int v) {
    if constexpr (C == WHITE) d += v;
    else d -= v;
}
template <int C>
__attribute__((always_inline)) inline void penalise(int& d, int v) {
    if constexpr (C == WHITE) d -= v;
    else d += v;
}

inline int clampTo(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline int diagMobility(const Board* b, int s) {
    const uint64_t occ45c = b->occupied45C();
    const uint64_t occ45ac = b->occupied45AC();
    return diagA8H1Mobility[s][diagByteC(occ45c, s)] + diagH8A1Mobility[s][diagByteAC(occ45ac, s)];
}

inline int lineMobility(const Board* b, int s) {
    const uint64_t occ = b->occupied();
    const uint64_t occ90 = b->occupied90();
    return rankMobility[s][GET_RANK(occ, s)] +
           fileMobility[s][fileByte(occ90, s)];
}

}  // namespace

Eval* Eval::instance = nullptr;

Eval* Eval::create() {
    if (!instance) instance = new Eval();
    return instance;
}

Eval::Eval() : lazyExits(0) {
    std::cout << "#Initializing Eval" << std::endl;
    std::cout << "#Eval ready" << std::endl;
}

int Eval::getStage(const Board* b) const {
    const PositionStats& st = b->stats;
    const int p = st.count(WHITE, PAWN) + st.count(BLACK, PAWN);
    const int n = st.men(WHITE) + st.men(BLACK) - p;
    if (p > OPENING_MEN && n > OPENING_MEN) return STAGE_OPENING;
    if (n >= OPENING_MEN) return STAGE_EARLY_MIDDLE;
    if (p > MIDDLE_MEN) {
        if (n > MIDDLE_MEN) return STAGE_EARLY_MIDDLE;
        return n <= ENDGAME_MEN ? STAGE_ENDGAME : STAGE_LATE_MIDDLE;
    }
    return (p <= ENDGAME_MEN || n <= ENDGAME_MEN) ? STAGE_ENDGAME : STAGE_LATE_MIDDLE;
}

int Eval::eval(const Board* b, int alpha, int beta) {
    switch (getStage(b)) {
    case STAGE_OPENING: return eval_op(b, alpha, beta);
    case STAGE_EARLY_MIDDLE: return eval_emid(b, alpha, beta);
    case STAGE_LATE_MIDDLE: return eval_lmid(b, alpha, beta);
    default: return eval_end(b, alpha, beta);
    }
}

int Eval::king_eval(const Board* b, const int* table) const {
    return table[b->kingSquare(WHITE)] - table[mirror(b->kingSquare(BLACK))];
}

int Eval::bad_trades(const Board* b) const {
    const PositionStats& st = b->stats;
    const int rookDiff = st.nWhiteRooks - st.bBlackRooks;
    const int minorDiff = (st.nWhiteKnights + st.nWhiteBishops) - (st.bBlackKnights + st.bBlackBishops);
    if (rookDiff == 0) {
        if (minorDiff == 1) return BAD_TRADE;
        if (minorDiff == -1) return -BAD_TRADE;
    } else if (rookDiff == 1) {
        if (minorDiff == -1) return BAD_TRADE;
        if (minorDiff == -2) return -BAD_TRADE;
    } else if (rookDiff == -1) {
        if (minorDiff == 1) return -BAD_TRADE;
        if (minorDiff == 2) return BAD_TRADE;
    }
    return 0;
}

bool Eval::drawish(const Board* b) const {
    const PositionStats& st = b->stats;
    const uint64_t wb = b->pieces(WHITE, BISHOP), bb = b->pieces(BLACK, BISHOP);
    // A lone rook pawn with only wrong bishops, however many.
    if (st.signature(WHITE) == SIG_BISHOP_PAWNS && st.count(WHITE, PAWN) == 1 && st.materialBalance > 0) {
        const int f = COL(__builtin_ctzll(b->pieces(WHITE, PAWN)));
        if (f == FILE_A && onlyWrongBishops(wb, SQ_A8)) return true;
        if (f == FILE_H && onlyWrongBishops(wb, SQ_H8)) return true;
    }
    if (st.signature(BLACK) == SIG_BISHOP_PAWNS && st.count(BLACK, PAWN) == 1 && st.materialBalance < 0) {
        const int f = COL(__builtin_ctzll(b->pieces(BLACK, PAWN)));
        if (f == FILE_A && onlyWrongBishops(bb, SQ_A1)) return true;
        if (f == FILE_H && onlyWrongBishops(bb, SQ_H1)) return true;
    }
    if (st.count(WHITE, PAWN) + st.count(BLACK, PAWN) > 0) return false;
    if (st.materialBalance > DRAWISH_MATERIAL || st.materialBalance < -DRAWISH_MATERIAL) return false;
    if (st.men(WHITE) + st.men(BLACK) == 5) {
        if ((st.signature(WHITE) == SIG_QUEEN && st.signature(BLACK) <= SIG_MINORS) ||
            (st.signature(BLACK) == SIG_QUEEN && st.signature(WHITE) <= SIG_MINORS))
            return false;
        if ((st.count(WHITE, BISHOP) == 2 && st.signature(BLACK) == SIG_KNIGHT) ||
            (st.count(BLACK, BISHOP) == 2 && st.signature(WHITE) == SIG_KNIGHT))
            return false;
    }
    return true;
}

PTTe* Eval::pawnEntry(const Board* b, int stage) {
    PTTe* e = b->ptt->lookup(static_cast<int>(b->zp2), stage, b->zp1);
    if (!e) pawn_eval(b, e, stage, pawnTable[stage]);
    return e;
}

// Stages 0 to 2.
int Eval::eval_mid(const Board* b, int alpha, int beta, int stage) {
    const int* knights = knightTable[pairTable(stage)];
    const int* bishops = bishopTable[pairTable(stage)];

    int s = b->stats.materialBalance + bad_trades(b);
    const PTTe* e = pawnEntry(b, stage);
    s += e->score;
    s += bishop_eval(b, bishops);

    const int v = sideView(b, s);
    if (!(alpha < v + LAZY_MARGIN && v - LAZY_MARGIN < beta)) {
        ++lazyExits;
        return v;
    }

    s += knight_eval(b, knights, e, stage);
    s += rook_eval(b, rookTable[stage], e);
    s += king_eval(b, kingTable[stage]);
    s += king_safety_score(b, e);
    s += queen_eval(b);
    return sideView(b, s);
}

int Eval::eval_op(const Board* b, int alpha, int beta) { return eval_mid(b, alpha, beta, STAGE_OPENING); }
int Eval::eval_emid(const Board* b, int alpha, int beta) { return eval_mid(b, alpha, beta, STAGE_EARLY_MIDDLE); }
int Eval::eval_lmid(const Board* b, int alpha, int beta) { return eval_mid(b, alpha, beta, STAGE_LATE_MIDDLE); }

int Eval::eval_end(const Board* b, int alpha, int beta) {
    const PositionStats& st = b->stats;
    int lower = -INF, upper = INF;

    int rs = 0;
    const RecogTable::RecogResult res = RecogTable::probe(b, rs);
    if (res == RecogTable::EXACT) return rs;
    if (res == RecogTable::LOWER_BOUND) {
        lower = rs;
        if (rs >= beta) return rs;
    } else if (res == RecogTable::UPPER_BOUND) {
        upper = rs;
        if (rs <= alpha) return rs;
    }

    const int both = st.signature(WHITE) | st.signature(BLACK);
    int s = st.materialBalance;
    if (both == SIG_ROOK_KNIGHT_PAWNS || both == SIG_ROOK_BISHOP_PAWNS) {
        const int wMinors = st.count(WHITE, KNIGHT) + st.count(WHITE, BISHOP);
        const int bMinors = st.count(BLACK, KNIGHT) + st.count(BLACK, BISHOP);
        const bool wLoneRook = st.count(WHITE, ROOK) == 1 && wMinors == 0 && st.count(WHITE, QUEEN) == 0;
        const bool bLoneRook = st.count(BLACK, ROOK) == 1 && bMinors == 0 && st.count(BLACK, QUEEN) == 0;
        const bool wLoneMinor = wMinors == 1 && st.count(WHITE, ROOK) == 0 && st.count(WHITE, QUEEN) == 0;
        const bool bLoneMinor = bMinors == 1 && st.count(BLACK, ROOK) == 0 && st.count(BLACK, QUEEN) == 0;
        if (wLoneRook && bLoneMinor) s += ROOK_VS_MINOR;
        if (bLoneRook && wLoneMinor) s -= ROOK_VS_MINOR;
    }

    const PTTe* e = pawnEntry(b, STAGE_ENDGAME);
    s += e->score;
    s += uncatchable_pawn_eval(b, e);
    if (both & SIG_BISHOP) s += bishop_eval(b, bishopTable[pairTable(STAGE_ENDGAME)]);

    const bool d = drawish(b);

    if (s >= QUEEN_LEAD && st.count(BLACK, QUEEN) > 0) s -= QUEEN_COUNTERPLAY;
    if (s <= -QUEEN_LEAD && st.count(WHITE, QUEEN) > 0) s += QUEEN_COUNTERPLAY;

    const int v = clampTo(sideView(b, s), lower, upper);
    if (!d && !(alpha < v + LAZY_MARGIN && v - LAZY_MARGIN < beta)) {
        ++lazyExits;
        return v;
    }

    if (both & SIG_KNIGHT) s += knight_eval(b, knightTable[pairTable(STAGE_ENDGAME)], e, STAGE_ENDGAME);
    if (both & SIG_ROOK) s += rook_eval(b, rookTable[STAGE_ENDGAME], e);
    s += king_eval(b, kingTable[STAGE_ENDGAME]);
    if (d) s /= DRAWISH_DIVISOR;
    return clampTo(sideView(b, s), lower, upper);
}

// ---------------------------------------------------------------- pawns

namespace {

// One side's pawns by file: how many stand on each (count), the row of the rearmost
// one (rear: White's greatest row, RANK_8 when none; Black's smallest, RANK_1 when
// none) and the files that hold one.
struct FileCensus {
    int count[FILE_COUNT];
    int rear[FILE_COUNT];
    unsigned files;
};

// Both sides' file census, the table sum (White's view) and the doubled pawns'
// part of the structure sum.
struct PawnCensus {
    FileCensus white, black;
    int tableSum;
    int doubled;
};

// Always inline, as are the side terms: as calls they cost the pawn evaluation a
// slower layout of its per-pawn branches. The sums are kept apart from the
// struct until the end, so that they stay in registers through the loops.
__attribute__((always_inline)) inline PawnCensus pawnCensus(uint64_t wp, uint64_t bp, const int* table) {
    PawnCensus c;
    FileCensus& w = c.white;
    FileCensus& bl = c.black;
    for (int f = FILE_A; f <= FILE_H; ++f) {
        w.count[f] = bl.count[f] = 0;
        w.rear[f] = RANK_8;
        bl.rear[f] = RANK_1;
    }
    int t = 0, d = 0;
    for (uint64_t x = wp; x;) {
        const int s = popLow(x), f = COL(s), r = ROW(s);
        t += table[s];
        if (w.count[f]++) d -= DOUBLED_PAWN;
        w.rear[f] = r > w.rear[f] ? r : w.rear[f];
    }
    for (uint64_t x = bp; x;) {
        const int s = popLow(x), f = COL(s), r = ROW(s);
        t -= table[Eval::mirror(s)];
        if (bl.count[f]++) d += DOUBLED_PAWN;
        bl.rear[f] = r < bl.rear[f] ? r : bl.rear[f];
    }
    unsigned wFiles = 0, bFiles = 0;
    for (int f = FILE_A; f <= FILE_H; ++f) {
        if (w.count[f]) wFiles |= 1u << f;
        if (bl.count[f]) bFiles |= 1u << f;
    }
    w.files = wFiles;
    bl.files = bFiles;
    c.tableSum = t;
    c.doubled = d;
    return c;
}

// One side's pawns (own, against the opponent's opp): duo, passed, isolated,
// backward. census is that side's; returns its passed files. White's pawns
// advance towards the row of RANK_8, Black's towards the row of RANK_1.
template <int C>
__attribute__((always_inline)) inline unsigned sideTerms(uint64_t own, uint64_t opp, const FileCensus& census,
                                                         int stage, int& d) {
    const int(&count)[FILE_COUNT] = census.count;
    const int(&rear)[FILE_COUNT] = census.rear;
    unsigned passedFiles = 0;
    bool isoCounted[FILE_COUNT] = {false, false, false, false, false, false, false, false};
    for (uint64_t x = own; x;) {
        const int s = popLow(x), f = COL(s), r = ROW(s);
        if (f < FILE_H && (own & squareMask[s + ONE_FILE])) award<C>(d, PAWN_DUO);
        const bool passed = !(opp & (C == WHITE ? whitePassedMask[s] : blackPassedMask[s]));
        if (passed) {
            award<C>(d, (Eval::passedBonus[advanced<C>(r)] * stage) / STAGE_DIVISOR);
            passedFiles |= 1u << f;
        }
        const bool left = f > FILE_A && count[f - 1];
        const bool right = f < FILE_H && count[f + 1];
        const bool isolated = !left && !right;
        if (isolated) {
            if (count[f] == 1) {
                penalise<C>(d, ISOLATED_PAWN);
            } else if (!isoCounted[f]) {
                penalise<C>(d, DOUBLED_ISOLATED);
                isoCounted[f] = true;
            }
        }
        if (!passed && !isolated && (!left || (C == WHITE ? r > rear[f - 1] : r < rear[f - 1])) &&
            (!right || (C == WHITE ? r > rear[f + 1] : r < rear[f + 1])))
            penalise<C>(d, BACKWARD_PAWN);
    }
    return passedFiles;
}

// Connected passers far enough up the board; the pair (f, f+1) counts once.
inline int connectedPassers(uint64_t wp, uint64_t bp, unsigned wPassed, unsigned bPassed, int stage) {
    int d = 0;
    for (int f = FILE_A; f < FILE_H; ++f) {
        if ((wPassed >> f & 3u) == 3u) {
            const int ra = ROW(__builtin_ctzll(wp & fileMask[f]));
            const int rb = ROW(__builtin_ctzll(wp & fileMask[f + 1]));
            if (rankAtLeast(ra, RANK_5) && rankAtLeast(rb, RANK_5) && ra - rb <= 1 && rb - ra <= 1)
                d += CONNECTED_PASSERS * stage;
        }
        if ((bPassed >> f & 3u) == 3u) {
            const int ra = ROW(msb(bp & fileMask[f]));
            const int rb = ROW(msb(bp & fileMask[f + 1]));
            if (rankAtMost(ra, RANK_4) && rankAtMost(rb, RANK_4) && ra - rb <= 1 && rb - ra <= 1)
                d -= CONNECTED_PASSERS * stage;
        }
    }
    return d;
}

// How many files a passer stands outside the opponent's other pawns (others:
// their files), 0 when none does.
inline int outsideDistance(unsigned others, unsigned passers) {
    int o = 0;
    if (others && passers) {
        const int hi = highBit8(others), lo = lowBit8(others);
        if (hi <= FILE_F) {
            o = highBit8(passers) - hi;
            if (o < OUTSIDE_DISTANCE) o = 0;
        }
        const int diff = lo - lowBit8(passers);
        if (lo >= FILE_C && diff >= OUTSIDE_DISTANCE && diff > o) o = diff;
    }
    return o;
}

// The outside passer: the side whose passer stands further outside.
inline int outsidePasser(unsigned wFiles, unsigned bFiles, unsigned wPassed, unsigned bPassed, int stage) {
    const int oW = outsideDistance(bFiles & ~bPassed & PTTe::ALL_FILES, wPassed);
    const int oB = outsideDistance(wFiles & ~wPassed & PTTe::ALL_FILES, bPassed);
    if (oW == oB) return 0;
    const int amount = (stage - 1) * Eval::outsideBonus[oW > oB ? oW - oB : oB - oW];
    return oW > oB ? amount : -amount;
}

// The structure counts less while the pieces are still on.
inline int scaleByStage(int stage, int d) {
    if (stage == STAGE_OPENING) d = d * STRUCTURE_OPENING / STRUCTURE_DIVISOR;
    else if (stage == STAGE_EARLY_MIDDLE) d = d * STRUCTURE_EARLY_MIDDLE / STRUCTURE_DIVISOR;
    return d;
}

}  // namespace

void Eval::pawn_eval(const Board* b, PTTe*& entry, int stage, const int* table) {
    const uint64_t wp = b->pieces(WHITE, PAWN), bp = b->pieces(BLACK, PAWN);
    const PawnCensus census = pawnCensus(wp, bp, table);
    const unsigned wFiles = census.white.files, bFiles = census.black.files;
    int d = census.doubled;

    const unsigned wPassed = sideTerms<WHITE>(wp, bp, census.white, stage, d);
    const unsigned bPassed = sideTerms<BLACK>(bp, wp, census.black, stage, d);

    d += connectedPassers(wp, bp, wPassed, bPassed, stage);
    if (stage >= STAGE_LATE_MIDDLE && wp && bp) d += outsidePasser(wFiles, bFiles, wPassed, bPassed, stage);
    d = scaleByStage(stage, d);

    PTTe* slot = b->ptt->slot(b->zp1);
    slot->key = static_cast<int>(b->zp2);
    slot->setInfo(stage, wFiles, bFiles);
    slot->score = static_cast<int16_t>(census.tableSum + d);
    slot->wPassedFiles = static_cast<uint8_t>(wPassed);
    slot->bPassedFiles = static_cast<uint8_t>(bPassed);
    entry = slot;
}

int Eval::uncatchable_pawn_eval(const Board* b, const PTTe* e) const {
    if (!e->wPassedFiles && !e->bPassedFiles) return 0;
    const PositionStats& st = b->stats;
    if (st.signature(WHITE) > SIG_PAWN && st.signature(BLACK) > SIG_PAWN) return 0;

    const uint64_t occ = b->occupied();
    const bool whiteToMove = b->side == WHITE;
    int w = NO_RACE, bl = NO_RACE;

    if (st.signature(BLACK) <= SIG_PAWN) {
        for (unsigned files = e->wPassedFiles; files; files &= files - 1) {
            const int f = lowBit8(files);
            const int s = __builtin_ctzll(b->pieces(WHITE, PAWN) & fileMask[f]);
            if (fileMask[f] & (squareMask[s] - 1) & occ) continue;  // path to f8 blocked
            const int n = ROW(s);
            const int k = distance[b->kingSquare(BLACK)][SQ_A8 + f];
            if (whiteToMove) {
                if (n < k && n < w) w = 2 * n - 1;
            } else if (n + 1 < k && n < w) {
                w = 2 * n;
            }
        }
    }
    if (st.signature(WHITE) <= SIG_PAWN) {
        for (unsigned files = e->bPassedFiles; files; files &= files - 1) {
            const int f = lowBit8(files);
            const int s = msb(b->pieces(BLACK, PAWN) & fileMask[f]);
            if (fileMask[f] & ~((squareMask[s] << 1) - 1) & occ) continue;  // path to f1 blocked
            const int n = RANK_1 - ROW(s);
            const int k = distance[b->kingSquare(WHITE)][SQ_A1 + f];
            if (!whiteToMove) {
                if (n < k && n < bl) bl = 2 * n - 1;
            } else if (n + 1 < k && n < bl) {
                bl = 2 * n;
            }
        }
    }

    const int promoted = pieceVal[QUEEN] - 2 * pieceVal[PAWN];
    if (w == NO_RACE && bl == NO_RACE) return 0;
    if (bl == NO_RACE || w + RACE_LEAD < bl) return promoted - RACE_STEP * w;
    if (w == NO_RACE || bl + RACE_LEAD < w) return -(promoted - RACE_STEP * bl);
    return 0;
}

// ---------------------------------------------------------------- pieces

namespace {

// A piece of colour C and kind PIECE on s near the enemy king on k (see
// TROPISM_RANGE), added to v under the range test: most pieces are out of range.
template <int C, int PIECE>
__attribute__((always_inline)) inline void tropism(int& v, int s, int k) {
    const int d = distance[s][k];
    if (d > TROPISM_RANGE) return;
    if constexpr (PIECE == QUEEN) award<C>(v, QUEEN_TROPISM - QUEEN_TROPISM_LINEAR * d + QUEEN_TROPISM_SQUARE * d * d);
    else if constexpr (PIECE == ROOK) award<C>(v, ROOK_TROPISM - ROOK_TROPISM_STEP * d);
    else award<C>(v, MINOR_TROPISM - MINOR_TROPISM_STEP * d);
}

// Each term below adds colour C's part to v, in White's view. Always inline and
// summed into the one v, like the pawn terms: each colour's copy is compiled with
// its choices fixed, and no second sum is carried through the loops.

template <int C>
__attribute__((always_inline)) inline void bishopTerms(const Board* b, const int* table, int& v) {
    const uint64_t bishops = b->pieces(C, BISHOP);
    const uint64_t enemyPawns = b->pieces(XSIDE(C), PAWN);
    const int enemyKing = b->kingSquare(XSIDE(C));
    for (uint64_t x = bishops; x;) {
        const int s = popLow(x);
        award<C>(v, table[relativeSquare<C>(s)]);
        tropism<C, BISHOP>(v, s, enemyKing);
        award<C>(v, diagMobility(b, s));
    }
    // Trapped on a7 or h7 by a pawn on b6 or g6: one test per corner, not per bishop.
    if ((bishops & squareMask[relativeSquare<C>(SQ_A7)]) && (enemyPawns & squareMask[relativeSquare<C>(SQ_B6)]))
        penalise<C>(v, TRAPPED_BISHOP);
    if ((bishops & squareMask[relativeSquare<C>(SQ_H7)]) && (enemyPawns & squareMask[relativeSquare<C>(SQ_G6)]))
        penalise<C>(v, TRAPPED_BISHOP);
    if (b->stats.count(C, BISHOP) >= 2) award<C>(v, BISHOP_PAIR);
}

// BLOCKADE: the stage counts the blockade (every stage but the opening).
template <int C, bool BLOCKADE>
__attribute__((always_inline)) inline void knightTerms(const Board* b, const int* table, const PTTe* e, int stage,
                                                       int& v) {
    constexpr int E = XSIDE(C);
    const uint64_t enemyPawns = b->pieces(E, PAWN);
    const int enemyKing = b->kingSquare(E);
    for (uint64_t x = b->pieces(C, KNIGHT); x;) {
        const int s = popLow(x);
        award<C>(v, table[relativeSquare<C>(s)]);
        tropism<C, KNIGHT>(v, s, enemyKing);
        // On its own sixth rank or nearer home, where an enemy pawn can stand right in front of it.
        if (BLOCKADE && rankAtMost(relativeRow(C, ROW(s)), RANK_6)) {
            const int p = s + forwardStep(C);
            const int f = COL(p);
            // The knight must stop the front pawn of an enemy passed file.
            if ((enemyPawns & squareMask[p]) && (passedFilesOf<E>(e) >> f & 1u) &&
                (C == WHITE ? msb(enemyPawns & fileMask[f]) : lsb(enemyPawns & fileMask[f])) == p)
                award<C>(v, (Eval::blockadeBonus[advanced<E>(ROW(p))] * stage) / STAGE_DIVISOR);
        }
    }
}

// Takes colour C's next rook off x and returns its square: White's highest first,
// Black's lowest. White clears its bit through the mask, which the loop compiles
// to fewer instructions than popHigh's shift.
template <int C>
__attribute__((always_inline)) inline int nextRook(uint64_t& x) {
    if constexpr (C == BLACK) return popLow(x);
    const int s = msb(x);
    x &= ~squareMask[s];
    return s;
}

template <int C>
__attribute__((always_inline)) inline void rookTerms(const Board* b, const int* table, const PTTe* e, int& v) {
    constexpr int E = XSIDE(C);
    const int enemyKing = b->kingSquare(E);
    int seventh = 0;
    // White from h1 towards a8, Black from a8 towards h1: the seventh-rank count grows in that order.
    for (uint64_t x = b->pieces(C, ROOK); x;) {
        const int s = nextRook<C>(x);
        const int f = COL(s);
        award<C>(v, table[relativeSquare<C>(s)]);
        tropism<C, ROOK>(v, s, enemyKing);
        if (ROW(s) == seventhRank(C)) ++seventh;
        if (noPawnOn<C>(e, f)) award<C>(v, noPawnOn<E>(e, f) ? ROOK_OPEN_FILE : ROOK_HALF_OPEN_FILE);
        if (seventh == 2) award<C>(v, ROOKS_ON_SEVENTH);
        const int m = lineMobility(b, s);
        award<C>(v, m);
        if (m == 0) penalise<C>(v, ROOK_SHUT_IN);
        else if (m == 1) penalise<C>(v, ROOK_ONE_MOVE);
    }
}

template <int C>
__attribute__((always_inline)) inline void queenTerms(const Board* b, int& v) {
    const uint64_t queens = b->pieces(C, QUEEN);
    const int enemyKing = b->kingSquare(XSIDE(C));
    for (uint64_t x = queens; x;) tropism<C, QUEEN>(v, popLow(x), enemyKing);
    const uint64_t seventh = rowMask[seventhRank(C)];
    if ((queens & seventh) && (b->pieces(C, ROOK) & seventh)) award<C>(v, QUEEN_ROOK_SEVENTH);
}

// The king's file, castling and pawn shield.
template <int C>
__attribute__((always_inline)) inline void kingSafetyTerms(const Board* b, const PTTe* e, int& v) {
    constexpr int E = XSIDE(C);
    const PositionStats& st = b->stats;
    const int k = b->kingSquare(C);
    const int f = COL(k);
    if ((st.count(E, ROOK) || st.count(E, QUEEN)) && noPawnOn<C>(e, f))
        penalise<C>(v, noPawnOn<E>(e, f) ? KING_OPEN_FILE : KING_HALF_OPEN_FILE);
    if (!b->castled(C) && !(b->castle & (C == WHITE ? WHITE_CASTLING : BLACK_CASTLING)))
        penalise<C>(v, KING_UNCASTLED);
    penalise<C>(v, Eval::shieldPenalty[shieldCount(b->pieces(C, PAWN), k, forwardStep(C))]);
}

}  // namespace

int Eval::bishop_eval(const Board* b, const int* table) const {
    int v = 0;
    bishopTerms<WHITE>(b, table, v);
    bishopTerms<BLACK>(b, table, v);
    return v;
}

int Eval::knight_eval(const Board* b, const int* table, const PTTe* e, int stage) const {
    int v = 0;
    // The stage tested once, not for every knight.
    if (stage == STAGE_OPENING) {
        knightTerms<WHITE, false>(b, table, e, stage, v);
        knightTerms<BLACK, false>(b, table, e, stage, v);
    } else {
        knightTerms<WHITE, true>(b, table, e, stage, v);
        knightTerms<BLACK, true>(b, table, e, stage, v);
    }
    return v;
}

int Eval::rook_eval(const Board* b, const int* table, const PTTe* e) const {
    int v = 0;
    rookTerms<WHITE>(b, table, e, v);
    rookTerms<BLACK>(b, table, e, v);
    return v;
}

int Eval::queen_eval(const Board* b) const {
    int v = 0;
    queenTerms<WHITE>(b, v);
    queenTerms<BLACK>(b, v);
    return v;
}

int Eval::king_safety_score(const Board* b, const PTTe* e) const {
    // Nothing while either king stands on the enemy's first two ranks.
    if (rankAtLeast(ROW(b->kingSquare(WHITE)), RANK_7) || rankAtMost(ROW(b->kingSquare(BLACK)), RANK_2)) return 0;
    int v = 0;
    kingSafetyTerms<WHITE>(b, e, v);
    kingSafetyTerms<BLACK>(b, e, v);
    return v;
}
