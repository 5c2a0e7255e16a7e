// Staged move picker of one interior node: hash move, good captures, killers,
// then quiet moves by history with the losing captures last; evasions in check.
#pragma once
#include "board/move.h"

class Board;

// Brings the entry of the greatest score among first .. n-1 to first, its move
// and its score; of equal scores the earliest wins. The picker's stages and
// quiescence's capture order both choose this way.
__attribute__((always_inline)) inline void selectBest(MoveStack& list, int first, int n) {
    int sel = first;
    int best = list.score[first];
    for (int k = first + 1; k < n; ++k)
        if (list.score[k] > best) {
            best = list.score[k];
            sel = k;
        }
    if (sel != first) {
        const Move m = list.moves[sel];
        list.moves[sel] = list.moves[first];
        list.moves[first] = m;
        list.score[sel] = list.score[first];
        list.score[first] = best;
    }
}

class IncMoveGen {
public:
    // Stages; the search starts a node at HASH_MOVE, or at EVASIONS when in check.
    enum : unsigned {
        HASH_MOVE = 0,
        KILLER1 = 1,
        KILLER2 = 2,
        GEN_CAPTURES = 3,
        GOOD_CAPTURES = 4,
        GEN_QUIETS = 5,
        REMAINING = 6,
        EVASIONS = 7,
        PICK_EVASIONS = 8
    };
    // Marks an entry that must not be returned.
    static const int SKIP = -10000;

    IncMoveGen(Board* b, int p, const Move& hash, unsigned startStage);

    // Fills m with the next move and returns it; the empty move when none is left
    // (and once right after generating the evasions).
    Move next(Move& m);

    Board* board;
    int ply;
    Move hashMove;
    int index;
    MoveStack* list;
    unsigned stage;

private:
    bool playable(const Move& m) const;
    // Highest-scored entry from index on, passing over SKIP entries; -1 when none.
    int pickBest(bool passSkipped);
    // Fills m with the move pickBest finds, taken (index moves past it), or the
    // empty move when none is left, and returns it.
    Move pickNext(Move& m, bool passSkipped);
    void genCaptures();
    void genQuiets();
    void genEvasions();
};

// Appends the knight and king captures of the side to move to the board's
// current list. The picker stops a family at an enemy king, quiescence skips it.
void genKnightKingCaps(Board* b, bool stopAtKing);
// Clears list ply and fills it with every capture and promotion of the side to
// move: pawns, rank-file sliders, diagonal sliders, knights, king.
void genCaptureList(Board* b, int ply, bool stopAtKing);
