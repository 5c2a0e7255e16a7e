#include "search/incmovgen.h"

#include "board/board.h"
#include "board/capture_push.h"

namespace {

// Ordering scores of the evasions: the hash move, the captures and promotions that
// do not lose material by exchange value, the killers, then the quiet evasions by
// history with the losing captures and promotions mixed among them.
constexpr int EVADE_HASH = 900000000;
constexpr int EVADE_KILLER = 100000000;
constexpr int EVADE_GOOD_CAPTURE = 150000000;
constexpr int EVADE_BAD_CAPTURE = 1500;

// Captures of one family (knights or the king) from movers in order S. False at an
// enemy king when stopAtKing asks to end the family there; without it the enemy
// king is no target.
template <int US, Scan S>
inline bool familyCaps(Board& b, uint64_t movers, const uint64_t* attackTable, int piece, bool stopAtKing) {
    Appender l(*b.currentList);
    uint64_t enemyMen = b.pieces(XSIDE(US));
    if (!stopAtKing) enemyMen &= ~b.pieces(XSIDE(US), KING);
    while (movers) {
        const int from = popNext<S>(movers);
        if (!pushCaptures<US, S>(l, b, from, piece, attackTable[from] & enemyMen)) return false;
    }
    return true;
}

// White scans movers and targets from h1, Black from a8; a king met by the knights
// ends their family only.
template <int US, Scan S>
inline void knightKingCaps(Board& b, bool stopAtKing) {
    familyCaps<US, S>(b, b.pieces(US, KNIGHT), knightMoves, KNIGHT, stopAtKing);
    familyCaps<US, S>(b, b.pieces(US, KING), kingMoves, KING, stopAtKing);
}

}  // namespace

void genKnightKingCaps(Board* b, bool stopAtKing) {
    if (b->side == WHITE) knightKingCaps<WHITE, HIGH_FIRST>(*b, stopAtKing);
    else knightKingCaps<BLACK, LOW_FIRST>(*b, stopAtKing);
}

void genCaptureList(Board* b, int ply, bool stopAtKing) {
    b->genPawnSliderCaps(ply);
    genKnightKingCaps(b, stopAtKing);
}

IncMoveGen::IncMoveGen(Board* b, int p, const Move& hash, unsigned startStage)
    : board(b), ply(p), hashMove(hash), index(0), list(&b->moveStacks[p]), stage(startStage) {}

bool IncMoveGen::playable(const Move& m) const {
    if (m.isEmpty()) return false;
    return board->side == WHITE ? board->whiteMoveLegal(m) : board->blackMoveLegal(m);
}

int IncMoveGen::pickBest(bool passSkipped) {
    const int n = list->count;
    if (passSkipped)
        while (index < n && list->score[index] == SKIP) ++index;
    if (index >= n) return -1;
    selectBest(*list, index, n);
    return index;
}

inline Move IncMoveGen::pickNext(Move& m, bool passSkipped) {
    const int i = pickBest(passSkipped);
    if (i < 0) return m = Move(0);
    ++index;
    return m = list->moves[i];
}

void IncMoveGen::genCaptures() {
    genCaptureList(board, ply, true);
    const int n = list->count;
    for (int i = 0; i < n; ++i)
        list->score[i] = list->moves[i].word == hashMove.word ? SKIP : board->see(list->moves[i]);
    index = 0;
}

void IncMoveGen::genQuiets() {
    board->gen(ply, false);  // appended after the captures left over
    const uint32_t h = hashMove.word, k1 = list->killer1.word, k2 = list->killer2.word;
    const int* counter = board->histHeuristic.counter;
    const int n = list->count;
    for (int i = index; i < n; ++i) {
        const Move m = list->moves[i];
        if (m.word == h || m.word == k1 || m.word == k2)
            list->score[i] = SKIP;
        else if (!m.isCapture())
            list->score[i] = counter[HistHeuristic::indexOf(m)];
        // Leftover captures keep their exchange value; push promotions and en
        // passant carry no capture bit, so they are scored as quiet moves.
    }
}

void IncMoveGen::genEvasions() {
    board->genKingEvasions(ply);
    const int* counter = board->histHeuristic.counter;
    const int n = list->count;
    for (int i = 0; i < n; ++i) {
        const Move m = list->moves[i];
        int s;
        if (m == hashMove)
            s = EVADE_HASH;
        else if (m == list->killer1)
            s = EVADE_KILLER - 1;
        else if (m == list->killer2)
            s = EVADE_KILLER - 2;
        else if (m.isCapture() || m.isPromotion()) {
            const int see = board->see(m);
            s = see >= 0 ? see + EVADE_GOOD_CAPTURE : see + EVADE_BAD_CAPTURE;
        } else
            s = counter[HistHeuristic::indexOf(m)];
        list->score[i] = s;
    }
    index = 0;
}

Move IncMoveGen::next(Move& m) {
    for (;;) {
        switch (stage) {
            case HASH_MOVE:
                stage = GEN_CAPTURES;
                if (playable(hashMove)) return m = hashMove;
                break;
            case GEN_CAPTURES:
                genCaptures();
                stage = GOOD_CAPTURES;
                break;
            case GOOD_CAPTURES: {
                const int i = pickBest(true);
                if (i < 0 || list->score[i] < 0) {
                    stage = KILLER1;  // a losing capture stays at index for later
                    break;
                }
                ++index;
                return m = list->moves[i];
            }
            case KILLER1:
                stage = KILLER2;
                if (list->killer1.word != hashMove.word && playable(list->killer1)) return m = list->killer1;
                break;
            case KILLER2: {
                stage = GEN_QUIETS;
                const Move k2 = list->killer2;
                if (k2.word != list->killer1.word && k2.word != hashMove.word && playable(k2)) return m = k2;
                break;
            }
            case GEN_QUIETS:
                genQuiets();
                stage = REMAINING;
                break;
            case REMAINING:
                return pickNext(m, true);
            case EVASIONS:
                genEvasions();
                stage = PICK_EVASIONS;
                return m = Move(0);
            case PICK_EVASIONS:
                return pickNext(m, false);
            default:
                return m = Move(0);
        }
    }
}
