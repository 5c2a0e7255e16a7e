// Staged static evaluation. Everything is summed in White's view and turned
// to the side to move's view at the end; divisions truncate toward zero.
// The terms stand twice, for White and then mirrored for Black: the colours scan
// their men in opposite orders and differ in masks, rows and square arithmetic,
// and one colour-generic version would carry those choices into the innermost
// loops of the evaluation.
#include "search/eval.h"

#include <iostream>

#include "board/bitboard.h"
#include "board/board.h"
#include "search/phash.h"
#include "search/recognizer.h"

Eval* Eval::instance = nullptr;

Eval* Eval::create() {
    if (!instance) instance = new Eval();
    return instance;
}

Eval::Eval() : lazyExits(0) {
    std::cout << "#Initializing Eval" << std::endl;
    initPieceVal();
    std::cout << "#Eval ready" << std::endl;
}

// The board's piece values are constant data that already hold the values
// the evaluation is tuned for, so there is nothing left to write here.
void Eval::initPieceVal() {}

namespace {

const int LAZY_MARGIN = 88;

// Material signatures the endgame terms test.
constexpr int SIG_BISHOP_PAWNS = SIG_BISHOP | SIG_PAWN;
constexpr int SIG_ROOK_KNIGHT_PAWNS = SIG_ROOK | SIG_KNIGHT | SIG_PAWN;
constexpr int SIG_ROOK_BISHOP_PAWNS = SIG_ROOK | SIG_BISHOP | SIG_PAWN;

// A bishop on a7 or h7 shut in by an enemy pawn on b6 or g6; for Black on a2
// or h2 by a pawn on b3 or g3 (square 0 is a8).
namespace sq {
constexpr int a7 = 8, h7 = 15, b6 = 17, g6 = 22;
constexpr int a2 = 48, h2 = 55, b3 = 41, g3 = 46;
}  // namespace sq
constexpr int TRAPPED_BISHOP = 103;

inline int lowBit8(unsigned x) { return __builtin_ctz(x); }
inline int highBit8(unsigned x) { return 31 - __builtin_clz(x); }

inline int sideView(const Board* b, int s) { return b->side == WHITE ? s : -s; }

inline int clampTo(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline bool noWhitePawnOn(const PTTe* e, int f) { return (e->info >> (16 + f)) & 1u; }
inline bool noBlackPawnOn(const PTTe* e, int f) { return (e->info >> (24 + f)) & 1u; }

inline int diagMobility(const Board* b, int s) {
    const uint64_t occ45c = b->wPiec45C | b->bPiec45C;
    const uint64_t occ45ac = b->wPiec45AC | b->bPiec45AC;
    return diagA8H1Mobility[s][diagByteC(occ45c, s)] + diagH8A1Mobility[s][diagByteAC(occ45ac, s)];
}

inline int lineMobility(const Board* b, int s) {
    const uint64_t occ = b->wPieces | b->bPieces;
    const uint64_t occ90 = b->wPiec90C | b->bPiec90C;
    return rankMobility[s][GET_RANK(occ, s)] +
           fileMobility[s][fileByte(occ90, s)];
}

}  // namespace

int Eval::getStage(const Board* b) const {
    const PositionStats& st = b->stats;
    const int p = st.nWhitePawns + st.bBlackPawns;
    const int n = st.nWhitePieces + st.bBlackPieces - p;
    if (p > 12 && n > 12) return 0;
    if (n >= 12) return 1;
    if (p > 10) {
        if (n > 10) return 1;
        return n <= 6 ? 3 : 2;
    }
    return (p <= 6 || n <= 6) ? 3 : 2;
}

int Eval::eval(const Board* b, int alpha, int beta) {
    switch (getStage(b)) {
    case 0: return eval_op(b, alpha, beta);
    case 1: return eval_emid(b, alpha, beta);
    case 2: return eval_lmid(b, alpha, beta);
    default: return eval_end(b, alpha, beta);
    }
}

int Eval::king_eval(const Board* b, const int* table) const {
    return table[b->wKingSquare] - table[mirror(b->bKingSquare)];
}

int Eval::bad_trades(const Board* b) const {
    const PositionStats& st = b->stats;
    const int rookDiff = st.nWhiteRooks - st.bBlackRooks;
    const int minorDiff = (st.nWhiteKnights + st.nWhiteBishops) - (st.bBlackKnights + st.bBlackBishops);
    if (rookDiff == 0) {
        if (minorDiff == 1) return 65;
        if (minorDiff == -1) return -65;
    } else if (rookDiff == 1) {
        if (minorDiff == -1) return 65;
        if (minorDiff == -2) return -65;
    } else if (rookDiff == -1) {
        if (minorDiff == 1) return -65;
        if (minorDiff == 2) return 65;
    }
    return 0;
}

bool Eval::drawish(const Board* b) const {
    const PositionStats& st = b->stats;
    const uint64_t wb = b->wBishops, bb = b->bBishops;
    // The wrong-bishop draw needs one bishop: a second one may cover the other colour.
    if (st.wSignature == SIG_BISHOP_PAWNS && st.nWhiteBishops == 1 && st.nWhitePawns == 1 && st.materialBalance > 0) {
        const int f = COL(__builtin_ctzll(b->wPawns));
        if (f == 0 && !(wb & lightSquares)) return true;
        if (f == 7 && (wb & lightSquares)) return true;
    }
    if (st.bSignature == SIG_BISHOP_PAWNS && st.bBlackBishops == 1 && st.bBlackPawns == 1 && st.materialBalance < 0) {
        const int f = COL(__builtin_ctzll(b->bPawns));
        if (f == 0 && (bb & lightSquares)) return true;
        if (f == 7 && !(bb & lightSquares)) return true;
    }
    if (st.nWhitePawns + st.bBlackPawns > 0) return false;
    if (st.materialBalance > 325 || st.materialBalance < -325) return false;
    if (st.nWhitePieces + st.bBlackPieces == 5) {
        if ((st.wSignature == SIG_QUEEN && st.bSignature <= SIG_MINORS) ||
            (st.bSignature == SIG_QUEEN && st.wSignature <= SIG_MINORS))
            return false;
        if ((st.nWhiteBishops == 2 && st.bSignature == SIG_KNIGHT) ||
            (st.bBlackBishops == 2 && st.wSignature == SIG_KNIGHT))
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
    const int* knights = knightTable[stage >= 2];
    const int* bishops = bishopTable[stage >= 2];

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

int Eval::eval_op(const Board* b, int alpha, int beta) { return eval_mid(b, alpha, beta, 0); }
int Eval::eval_emid(const Board* b, int alpha, int beta) { return eval_mid(b, alpha, beta, 1); }
int Eval::eval_lmid(const Board* b, int alpha, int beta) { return eval_mid(b, alpha, beta, 2); }

int Eval::eval_end(const Board* b, int alpha, int beta) {
    const PositionStats& st = b->stats;
    int lower = -INF, upper = INF;

    if (st.nWhitePieces <= RecogTable::MAX_MEN && st.bBlackPieces <= RecogTable::MAX_MEN) {
        RecogTable::Recognizer* r = RecogTable::getHandle()->lookup(st.wSignature, st.bSignature);
        if (r) {
            const RecogTable::RecogResult res = r->execute(b);
            const int rs = r->getScore();
            if (res == RecogTable::EXACT) return rs;
            if (res == RecogTable::LOWER_BOUND) {
                lower = rs;
                if (rs >= beta) return rs;
            } else if (res == RecogTable::UPPER_BOUND) {
                upper = rs;
                if (rs <= alpha) return rs;
            }
        }
    }

    const int both = st.wSignature | st.bSignature;
    int s = st.materialBalance;
    if (both == SIG_ROOK_KNIGHT_PAWNS || both == SIG_ROOK_BISHOP_PAWNS) {
        const int wMinors = st.nWhiteKnights + st.nWhiteBishops;
        const int bMinors = st.bBlackKnights + st.bBlackBishops;
        const bool wLoneRook = st.nWhiteRooks == 1 && wMinors == 0 && st.nWhiteQueens == 0;
        const bool bLoneRook = st.bBlackRooks == 1 && bMinors == 0 && st.bBlackQueens == 0;
        const bool wLoneMinor = wMinors == 1 && st.nWhiteRooks == 0 && st.nWhiteQueens == 0;
        const bool bLoneMinor = bMinors == 1 && st.bBlackRooks == 0 && st.bBlackQueens == 0;
        if (wLoneRook && bLoneMinor) s += 80;
        if (bLoneRook && wLoneMinor) s -= 80;
    }

    const PTTe* e = pawnEntry(b, 3);
    s += e->score;
    s += uncatchable_pawn_eval(b, e);
    if (both & SIG_BISHOP) s += bishop_eval(b, bishopTable[1]);

    const bool d = drawish(b);

    if (s >= 400 && st.bBlackQueens > 0) s -= 75;
    if (s <= -400 && st.nWhiteQueens > 0) s += 75;

    const int v = clampTo(sideView(b, s), lower, upper);
    if (!d && !(alpha < v + LAZY_MARGIN && v - LAZY_MARGIN < beta)) {
        ++lazyExits;
        return v;
    }

    if (both & SIG_KNIGHT) s += knight_eval(b, knightTable[1], e, 3);
    if (both & SIG_ROOK) s += rook_eval(b, rookTable[3], e);
    s += king_eval(b, kingTable[3]);
    if (d) s /= 16;
    return clampTo(sideView(b, s), lower, upper);
}

// ---------------------------------------------------------------- pawns

void Eval::pawn_eval(const Board* b, PTTe*& entry, int stage, const int* table) {
    const uint64_t wp = b->wPawns, bp = b->bPawns;
    int wCount[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int bCount[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int wRear[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // greatest row, 0 when none
    int bRear[8] = {7, 7, 7, 7, 7, 7, 7, 7};  // smallest row, 7 when none
    int t = 0, d = 0;

    for (uint64_t x = wp; x;) {
        const int s = popLow(x), f = COL(s), r = ROW(s);
        t += table[s];
        if (wCount[f]++) d -= 6;
        if (r > wRear[f]) wRear[f] = r;
    }
    for (uint64_t x = bp; x;) {
        const int s = popLow(x), f = COL(s), r = ROW(s);
        t -= table[mirror(s)];
        if (bCount[f]++) d += 6;
        if (r < bRear[f]) bRear[f] = r;
    }

    unsigned wFiles = 0, bFiles = 0;
    for (int f = 0; f < 8; ++f) {
        if (wCount[f]) wFiles |= 1u << f;
        if (bCount[f]) bFiles |= 1u << f;
    }
    const uint32_t info = static_cast<uint32_t>(stage & 3) | ((~wFiles & 0xFFu) << 16) | ((~bFiles & 0xFFu) << 24);

    unsigned wPassed = 0, bPassed = 0;
    bool isoCounted[8] = {false, false, false, false, false, false, false, false};
    for (uint64_t x = wp; x;) {
        const int s = popLow(x), f = COL(s), r = ROW(s);
        if (f < 7 && (wp & squareMask[s + 1])) d += 1;
        const bool passed = !(bp & whitePassedMask[s]);
        if (passed) {
            d += (passedBonus[7 - r] * stage) / 4;
            wPassed |= 1u << f;
        }
        const bool left = f > 0 && wCount[f - 1];
        const bool right = f < 7 && wCount[f + 1];
        const bool isolated = !left && !right;
        if (isolated) {
            if (wCount[f] == 1) {
                d -= 9;
            } else if (!isoCounted[f]) {
                d -= 25;
                isoCounted[f] = true;
            }
        }
        if (!passed && !isolated && (!left || r > wRear[f - 1]) && (!right || r > wRear[f + 1])) d -= 3;
    }
    for (int f = 0; f < 8; ++f) isoCounted[f] = false;
    for (uint64_t x = bp; x;) {
        const int s = popLow(x), f = COL(s), r = ROW(s);
        if (f < 7 && (bp & squareMask[s + 1])) d -= 1;
        const bool passed = !(wp & blackPassedMask[s]);
        if (passed) {
            d -= (passedBonus[r] * stage) / 4;
            bPassed |= 1u << f;
        }
        const bool left = f > 0 && bCount[f - 1];
        const bool right = f < 7 && bCount[f + 1];
        const bool isolated = !left && !right;
        if (isolated) {
            if (bCount[f] == 1) {
                d += 9;
            } else if (!isoCounted[f]) {
                d += 25;
                isoCounted[f] = true;
            }
        }
        if (!passed && !isolated && (!left || r < bRear[f - 1]) && (!right || r < bRear[f + 1])) d += 3;
    }

    // Connected passers far enough up the board; the pair (f, f+1) counts once.
    for (int f = 0; f < 7; ++f) {
        if ((wPassed >> f & 3u) == 3u) {
            const int ra = ROW(__builtin_ctzll(wp & fileMask[f]));
            const int rb = ROW(__builtin_ctzll(wp & fileMask[f + 1]));
            if (ra <= 3 && rb <= 3 && ra - rb <= 1 && rb - ra <= 1) d += 20 * stage;
        }
        if ((bPassed >> f & 3u) == 3u) {
            const int ra = ROW(msb(bp & fileMask[f]));
            const int rb = ROW(msb(bp & fileMask[f + 1]));
            if (ra >= 4 && rb >= 4 && ra - rb <= 1 && rb - ra <= 1) d -= 20 * stage;
        }
    }

    if (stage >= 2 && wp && bp) {
        // How far a passer stands outside the opponent's other pawns.
        auto outside = [](unsigned others, unsigned passers) {
            int o = 0;
            if (others && passers) {
                const int hi = highBit8(others), lo = lowBit8(others);
                if (hi <= 5) {
                    o = highBit8(passers) - hi;
                    if (o < 2) o = 0;
                }
                const int diff = lo - lowBit8(passers);
                if (lo >= 2 && diff >= 2 && diff > o) o = diff;
            }
            return o;
        };
        const int oW = outside(bFiles & ~bPassed & 0xFFu, wPassed);
        const int oB = outside(wFiles & ~wPassed & 0xFFu, bPassed);
        if (oW != oB) {
            const int amount = (stage - 1) * outsideBonus[oW > oB ? oW - oB : oB - oW];
            d += oW > oB ? amount : -amount;
        }
    }

    if (stage == 0) d = d * 56 / 64;
    else if (stage == 1) d = d * 60 / 64;

    PTTe* slot = b->ptt->slot(b->zp1);
    slot->key = static_cast<int>(b->zp2);
    slot->info = info;
    slot->score = static_cast<int16_t>(t + d);
    slot->wPassedFiles = static_cast<uint8_t>(wPassed);
    slot->bPassedFiles = static_cast<uint8_t>(bPassed);
    entry = slot;
}

int Eval::uncatchable_pawn_eval(const Board* b, const PTTe* e) const {
    if (!e->wPassedFiles && !e->bPassedFiles) return 0;
    const PositionStats& st = b->stats;
    if (st.wSignature > SIG_PAWN && st.bSignature > SIG_PAWN) return 0;

    const uint64_t occ = b->wPieces | b->bPieces;
    const bool whiteToMove = b->side == WHITE;
    int w = 100, bl = 100;

    if (st.bSignature <= SIG_PAWN) {
        for (unsigned files = e->wPassedFiles; files; files &= files - 1) {
            const int f = lowBit8(files);
            const int s = __builtin_ctzll(b->wPawns & fileMask[f]);
            if (fileMask[f] & (squareMask[s] - 1) & occ) continue;  // path to f8 blocked
            const int n = ROW(s);
            const int k = distance[b->bKingSquare][f];
            if (whiteToMove) {
                if (n < k && n < w) w = 2 * n - 1;
            } else if (n + 1 < k && n < w) {
                w = 2 * n;
            }
        }
    }
    if (st.wSignature <= SIG_PAWN) {
        for (unsigned files = e->bPassedFiles; files; files &= files - 1) {
            const int f = lowBit8(files);
            const int s = msb(b->bPawns & fileMask[f]);
            if (fileMask[f] & ~((squareMask[s] << 1) - 1) & occ) continue;  // path to f1 blocked
            const int n = 7 - ROW(s);
            const int k = distance[b->wKingSquare][56 + f];
            if (!whiteToMove) {
                if (n < k && n < bl) bl = 2 * n - 1;
            } else if (n + 1 < k && n < bl) {
                bl = 2 * n;
            }
        }
    }

    const int promoted = pieceVal[QUEEN] - 2 * pieceVal[PAWN];
    if (w == 100 && bl == 100) return 0;
    if (bl == 100 || w + 2 < bl) return promoted - 5 * w;
    if (w == 100 || bl + 2 < w) return -(promoted - 5 * bl);
    return 0;
}

// ---------------------------------------------------------------- pieces

int Eval::bishop_eval(const Board* b, const int* table) const {
    int v = 0;
    const uint64_t wp = b->wPawns, bp = b->bPawns;
    for (uint64_t x = b->wBishops; x;) {
        const int s = popLow(x);
        v += table[s];
        const int d = distance[s][b->bKingSquare];
        if (d <= 3) v += 24 - 6 * d;
        v += diagMobility(b, s);
    }
    // Bishops trapped on a7 or h7 by a pawn on b6 or g6: one test per corner, not per bishop.
    if ((b->wBishops & squareMask[sq::a7]) && (bp & squareMask[sq::b6])) v -= TRAPPED_BISHOP;
    if ((b->wBishops & squareMask[sq::h7]) && (bp & squareMask[sq::g6])) v -= TRAPPED_BISHOP;
    if (b->stats.nWhiteBishops >= 2) v += 6;
    for (uint64_t x = b->bBishops; x;) {
        const int s = popLow(x);
        v -= table[mirror(s)];
        const int d = distance[s][b->wKingSquare];
        if (d <= 3) v -= 24 - 6 * d;
        v -= diagMobility(b, s);
    }
    if ((b->bBishops & squareMask[sq::a2]) && (wp & squareMask[sq::b3])) v += TRAPPED_BISHOP;
    if ((b->bBishops & squareMask[sq::h2]) && (wp & squareMask[sq::g3])) v += TRAPPED_BISHOP;
    if (b->stats.bBlackBishops >= 2) v -= 6;
    return v;
}

int Eval::knight_eval(const Board* b, const int* table, const PTTe* e, int stage) const {
    int v = 0;
    const uint64_t wp = b->wPawns, bp = b->bPawns;
    for (uint64_t x = b->wKnights; x;) {
        const int s = popLow(x);
        v += table[s];
        const int d = distance[s][b->bKingSquare];
        if (d <= 3) v += 24 - 6 * d;
        if (stage != 0 && ROW(s) >= 2) {
            const int p = s - 8;
            const int f = COL(p);
            // The knight must stop the front pawn of a Black passed file.
            if ((bp & squareMask[p]) && (e->bPassedFiles >> f & 1u) && msb(bp & fileMask[f]) == p)
                v += (blockadeBonus[ROW(p)] * stage) / 4;
        }
    }
    for (uint64_t x = b->bKnights; x;) {
        const int s = popLow(x);
        v -= table[mirror(s)];
        const int d = distance[s][b->wKingSquare];
        if (d <= 3) v -= 24 - 6 * d;
        if (stage != 0 && ROW(s) <= 5) {
            const int p = s + 8;
            const int f = COL(p);
            if ((wp & squareMask[p]) && (e->wPassedFiles >> f & 1u) && lsb(wp & fileMask[f]) == p)
                v -= (blockadeBonus[7 - ROW(p)] * stage) / 4;
        }
    }
    return v;
}

int Eval::rook_eval(const Board* b, const int* table, const PTTe* e) const {
    int v = 0;
    int seventh = 0;
    // White from h1 towards a8: the seventh-rank count grows in that order.
    for (uint64_t x = b->wRooks; x;) {
        const int s = msb(x);
        x &= ~squareMask[s];
        const int f = COL(s);
        v += table[s];
        const int d = distance[s][b->bKingSquare];
        if (d <= 3) v += 20 - 5 * d;
        if (ROW(s) == 1) ++seventh;
        if (noWhitePawnOn(e, f)) v += noBlackPawnOn(e, f) ? 11 : 7;
        if (seventh == 2) v += 15;
        const int m = lineMobility(b, s);
        v += m;
        if (m == 0) v -= 15;
        else if (m == 1) v -= 7;
    }
    seventh = 0;
    for (uint64_t x = b->bRooks; x;) {
        const int s = popLow(x);
        const int f = COL(s);
        v -= table[mirror(s)];
        const int d = distance[s][b->wKingSquare];
        if (d <= 3) v -= 20 - 5 * d;
        if (ROW(s) == 6) ++seventh;
        if (noBlackPawnOn(e, f)) v -= noWhitePawnOn(e, f) ? 11 : 7;
        if (seventh == 2) v -= 15;
        const int m = lineMobility(b, s);
        v -= m;
        if (m == 0) v += 15;
        else if (m == 1) v += 7;
    }
    return v;
}

int Eval::queen_eval(const Board* b) const {
    int v = 0;
    for (uint64_t x = b->wQueens; x;) {
        const int d = distance[popLow(x)][b->bKingSquare];
        if (d <= 3) v += 96 - 48 * d + 6 * d * d;
    }
    if ((b->wQueens & rowMask[1]) && (b->wRooks & rowMask[1])) v += 15;
    for (uint64_t x = b->bQueens; x;) {
        const int d = distance[popLow(x)][b->wKingSquare];
        if (d <= 3) v -= 96 - 48 * d + 6 * d * d;
    }
    if ((b->bQueens & rowMask[6]) && (b->bRooks & rowMask[6])) v -= 15;
    return v;
}

int Eval::king_safety_score(const Board* b, const PTTe* e) const {
    const int wk = b->wKingSquare, bk = b->bKingSquare;
    if (ROW(wk) <= 1 || ROW(bk) >= 6) return 0;
    const PositionStats& st = b->stats;
    const uint64_t wp = b->wPawns, bp = b->bPawns;
    int v = 0;

    int f = COL(wk);
    if ((st.bBlackRooks || st.bBlackQueens) && noWhitePawnOn(e, f)) v -= noBlackPawnOn(e, f) ? 38 : 27;
    if (!b->wCastled && !(b->castle & 3)) v -= 26;
    int c = (wp & squareMask[wk - 8]) ? 4 : ((wp & squareMask[wk - 16]) ? 2 : 0);
    if (f >= 1) c += (wp & squareMask[wk - 9]) ? 2 : ((wp & squareMask[wk - 17]) ? 1 : 0);
    if (f <= 6) c += (wp & squareMask[wk - 7]) ? 2 : ((wp & squareMask[wk - 15]) ? 1 : 0);
    v -= shieldPenalty[c];

    f = COL(bk);
    if ((st.nWhiteRooks || st.nWhiteQueens) && noBlackPawnOn(e, f)) v += noWhitePawnOn(e, f) ? 38 : 27;
    if (!b->bCastled && !(b->castle & 12)) v += 26;
    c = (bp & squareMask[bk + 8]) ? 4 : ((bp & squareMask[bk + 16]) ? 2 : 0);
    if (f >= 1) c += (bp & squareMask[bk + 7]) ? 2 : ((bp & squareMask[bk + 15]) ? 1 : 0);
    if (f <= 6) c += (bp & squareMask[bk + 9]) ? 2 : ((bp & squareMask[bk + 17]) ? 1 : 0);
    v += shieldPenalty[c];
    return v;
}
