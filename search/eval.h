// Staged static evaluation: material, pawn structure (cached in the pawn
// hash), piece terms, king safety and the endgame recognizers.
#pragma once

class Board;
struct PTTe;

// The score scale: centipawns from the side to move's view, inside -INF .. INF.
// Being mated at ply p scores p - INF, so every score beyond MATE_BOUND (either
// sign) is a mate.
constexpr int INF = 100000;
constexpr int MATE_BOUND = 99900;

class Eval {
public:
    // Inline: quiescence asks for it at every node.
    static Eval* getHandle() { return instance ? instance : create(); }

    // Score of the position from the side to move's view. alpha/beta only
    // steer the lazy exit; the search calls this as its stand-pat score.
    int eval(const Board* b, int alpha, int beta);

    // 0 opening, 1 early middle game, 2 late middle game, 3 endgame.
    int getStage(const Board* b) const;

    int eval_op(const Board* b, int alpha, int beta);
    int eval_emid(const Board* b, int alpha, int beta);
    int eval_lmid(const Board* b, int alpha, int beta);
    int eval_end(const Board* b, int alpha, int beta);

    // All terms below are from White's view.
    int king_eval(const Board* b, const int* table) const;
    int bad_trades(const Board* b) const;
    bool drawish(const Board* b) const;
    static int mirror(int square) { return square ^ 56; }

    // Computes the pawn structure for one stage into the position's pawn-hash
    // slot (overwriting it) and points entry at that slot.
    void pawn_eval(const Board* b, PTTe*& entry, int stage, const int* table);
    int uncatchable_pawn_eval(const Board* b, const PTTe* entry) const;

    int bishop_eval(const Board* b, const int* table) const;
    int knight_eval(const Board* b, const int* table, const PTTe* entry, int stage) const;
    int rook_eval(const Board* b, const int* table, const PTTe* entry) const;
    int queen_eval(const Board* b) const;
    int king_safety_score(const Board* b, const PTTe* entry) const;

    // Lazy exits taken; the search zeroes it at the start of every search.
    int lazyExits;

    // Piece-square tables, square 0 = a8; Black reads square ^ 56.
    static const int pawnTable[4][64];    // by stage
    static const int knightTable[2][64];  // stages 0-1, stages 2-3
    static const int bishopTable[2][64];  // stages 0-1, stages 2-3
    static const int rookTable[4][64];    // by stage
    static const int kingTable[4][64];    // by stage

    static const int passedBonus[8];
    static const int outsideBonus[8];
    static const int blockadeBonus[8];
    static const int shieldPenalty[9];

    Eval(const Eval&) = delete;
    Eval& operator=(const Eval&) = delete;

private:
    Eval();
    // Probe the pawn hash for this stage, computing the entry on a miss.
    PTTe* pawnEntry(const Board* b, int stage);
    // Stages 0-2 share one evaluator; they differ only in their tables.
    int eval_mid(const Board* b, int alpha, int beta, int stage);

    static Eval* create();
    static Eval* instance;
};
