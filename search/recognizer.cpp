// Endgame recognizers. Each rule looks at the colours as they stand: a
// recognizer answers for both colour assignments of its material.
#include "search/recognizer.h"

#include "board/bitboard.h"
#include "board/board.h"
#include "search/kedb.h"

namespace {

// The four corners as one bitboard, so that onCorner is a single shift and mask.
const uint64_t CORNERS = (1ULL << SQ_A8) | (1ULL << SQ_H8) | (1ULL << SQ_A1) | (1ULL << SQ_H1);

inline bool onCorner(int square) { return (CORNERS >> square) & 1u; }

// The side with material in a one-sided ending: White when Black has only its king.
inline bool whiteIsStrong(const Board* b) { return b->stats.men(BLACK) == 1; }
// This is only meaningful in one-sided endings: any position where Black has more than its king
// answers BLACK.
inline int strongSide(const Board* b) { return whiteIsStrong(b) ? WHITE : BLACK; }

// A lone minor piece against a pawn: its side can at best draw, so score 0 is an
// upper bound when that side is to move and a lower bound otherwise.
inline RecogTable::RecogResult drawAtBestFor(const Board* b, bool minorIsWhite) {
    // Score is from the side to move's view. With a White minor piece and Black to move, Black's
    // score is at least 0, so 0 is a LOWER_BOUND.
    return b->side == (minorIsWhite ? WHITE : BLACK) ? RecogTable::UPPER_BOUND : RecogTable::LOWER_BOUND;
}

}  // namespace

class RecogTable::KK_Recognizer : public RecogTable::Recognizer {
public:
    RecogResult execute(const Board*) override {
        // King against king is a draw whichever side moves.
        score = 0;
        return EXACT;
    }
    int w_mat() const override { return 0; }
    int b_mat() const override { return 0; }
};

class RecogTable::KBK_Recognizer : public RecogTable::Recognizer {
public:
    RecogResult execute(const Board* b) override {
        score = 0;
        // The signature cannot tell one bishop from several, so only a single bishop gets the
        // exact draw.
        return b->stats.count(strongSide(b), BISHOP) == 1 ? EXACT : NO_VERDICT;
    }
    int w_mat() const override { return SIG_BISHOP; }
    int b_mat() const override { return 0; }
};

class RecogTable::KNK_Recognizer : public RecogTable::Recognizer {
public:
    RecogResult execute(const Board* b) override {
        score = 0;
        const int strong = strongSide(b);
        const int knights = b->stats.count(strong, KNIGHT);
        // One knight is an exact draw. Three or more get no verdict, and so do two when the strong
        // side is to move against a cornered king.
        if (knights == 1) return EXACT;
        if (knights != 2) return NO_VERDICT;
        if (b->side != strong) return EXACT;
        // Two knights can only mate a king already in the corner.
        return onCorner(b->kingSquare(XSIDE(strong))) ? NO_VERDICT : EXACT;
    }
    int w_mat() const override { return SIG_KNIGHT; }
    int b_mat() const override { return 0; }
};

class RecogTable::KNKN_Recognizer : public RecogTable::Recognizer {
public:
    RecogResult execute(const Board* b) override {
        score = 0;
        const PositionStats& st = b->stats;
        // The signatures also match extra knights on either side, so only exactly one knight each
        // is judged.
        if (st.men(WHITE) != 2 || st.men(BLACK) != 2 || st.count(WHITE, KNIGHT) != 1 || st.count(BLACK, KNIGHT) != 1)
            return NO_VERDICT;
        // This is the king of the side not to move. In a corner it might be mated, so no verdict
        // is given.
        const int waitingKing = b->kingSquare(XSIDE(b->side));
        return onCorner(waitingKing) ? NO_VERDICT : EXACT;
    }
    int w_mat() const override { return SIG_KNIGHT; }
    int b_mat() const override { return SIG_KNIGHT; }
};

class RecogTable::KPK_Recognizer : public RecogTable::Recognizer {
public:
    RecogResult execute(const Board* b) override {
        score = 0;
        const PositionStats& st = b->stats;
        // With signatures pawn against nothing, three men in all means exactly one pawn.
        if (st.men(WHITE) + st.men(BLACK) != 3) return NO_VERDICT;
        // A false answer from the KEDB probe is taken as an exact draw.
        if (!KEDB::getHandle()->probe(b)) return EXACT;

        const bool whiteStrong = whiteIsStrong(b);
        // t is the pawn's row, counted from the other end for Black. Each unit of t lowers v by
        // 10: with t = 3, v = pieceVal[QUEEN] - pieceVal[PAWN] - 30.
        const int t = whiteStrong ? ROW(lsb(b->pieces(WHITE, PAWN))) : 8 - ROW(msb(b->pieces(BLACK, PAWN)));
        const int v = pieceVal[QUEEN] - pieceVal[PAWN] - 10 * t;
        // The pawn's side to move scores at least v. Otherwise the defender scores at most -v.
        if (b->side == (whiteStrong ? WHITE : BLACK)) {
            score = v;
            return LOWER_BOUND;
        }
        score = -v;
        return UPPER_BOUND;
    }
    int w_mat() const override { return SIG_PAWN; }
    int b_mat() const override { return 0; }
};

class RecogTable::KBPK_Recognizer : public RecogTable::Recognizer {
public:
    RecogResult execute(const Board* b) override {
        score = 0;
        const bool whiteStrong = whiteIsStrong(b);
        const int strong = whiteStrong ? WHITE : BLACK;
        const uint64_t pawns = b->pieces(strong, PAWN);
        int corner;
        // Pawns all on one rook file pick the corner ahead of them: A8 or H8 for White, A1 or H1
        // for Black. Pawns on both rook files, or on any other file, get no verdict.
        if (!(pawns & ~fileMask[0]))
            corner = whiteStrong ? SQ_A8 : SQ_A1;
        else if (!(pawns & ~fileMask[7]))
            corner = whiteStrong ? SQ_H8 : SQ_H1;
        else
            return NO_VERDICT;
        const int defender = b->kingSquare(XSIDE(strong));
        // The draw is exact only when the defending king already holds that corner and no bishop
        // can reach its colour.
        return defender == corner && onlyWrongBishops(b->pieces(strong, BISHOP), corner) ? EXACT : NO_VERDICT;
    }
    int w_mat() const override { return SIG_BISHOP | SIG_PAWN; }
    int b_mat() const override { return 0; }
};

// A single minor piece cannot win against a pawn; with two or more it often
// can, so those get no verdict.
class RecogTable::KBKP_Recognizer : public RecogTable::Recognizer {
public:
    RecogResult execute(const Board* b) override {
        score = 0;
        const PositionStats& st = b->stats;
        // White's signature tells which side owns the bishop; the other side owns the pawn.
        const bool whiteBishop = st.signature(WHITE) == SIG_BISHOP;
        if (st.count(whiteBishop ? WHITE : BLACK, BISHOP) != 1) return NO_VERDICT;
        return drawAtBestFor(b, whiteBishop);
    }
    int w_mat() const override { return SIG_BISHOP; }
    int b_mat() const override { return SIG_PAWN; }
};

class RecogTable::KNKP_Recognizer : public RecogTable::Recognizer {
public:
    RecogResult execute(const Board* b) override {
        score = 0;
        const PositionStats& st = b->stats;
        const bool whiteKnight = st.signature(WHITE) == SIG_KNIGHT;
        if (st.count(whiteKnight ? WHITE : BLACK, KNIGHT) != 1) return NO_VERDICT;
        // A king stuck in front of its own pawn's corner can be mated.
        const uint64_t trap = whiteKnight ? (b->pieces(BLACK, KING) & (cornerA1 | cornerH1))
                                          : (b->pieces(WHITE, KING) & (cornerA8 | cornerH8));
        // Black's king on the A1 or H1 corner masks against a White knight, or White's king on A8
        // or H8 against a Black knight, gives no verdict.
        if (trap) return NO_VERDICT;
        return drawAtBestFor(b, whiteKnight);
    }
    int w_mat() const override { return SIG_KNIGHT; }
    int b_mat() const override { return SIG_PAWN; }
};

RecogTable* RecogTable::instance = nullptr;

RecogTable* RecogTable::getHandle() {
    // The table is built on the first call, and probe reaches it through here every time.
    if (!instance) instance = new RecogTable();
    return instance;
}

RecogTable::RecogTable() { buildTable(); }

void RecogTable::buildTable() {
    Recognizer* const all[] = {
        new KK_Recognizer, new KBK_Recognizer, new KNK_Recognizer, new KNKN_Recognizer,
        new KPK_Recognizer, new KBPK_Recognizer, new KBKP_Recognizer, new KNKP_Recognizer,
    };
    // Every signature pair that no recognizer takes stays null, so lookup answers nullptr for it.
    for (Recognizer*& slot : table) slot = nullptr;
    for (Recognizer* r : all) {
        // Each recognizer is entered under both colour assignments. KNKP (2 and 1) fills index
        // 2|32 = 34 and 1|64 = 65, so lookup finds it whichever order it combines the two
        // signatures in.
        table[r->w_mat() | (r->b_mat() << SIGNATURE_BITS)] = r;
        table[r->b_mat() | (r->w_mat() << SIGNATURE_BITS)] = r;
    }
}
