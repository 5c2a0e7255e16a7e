// Game status: turn, check and the ends of a game, recomputed after every change.
#include "board/board.h"
#include "shell/controller.h"

namespace {

// The fifty-move rule, in plies since the last capture or pawn move.
constexpr int FIFTY_MOVES = 100;

}  // namespace

void Controller::updateStatus() {
    Board* b = board;
    if (b->side == WHITE)
        status |= WTM;
    else
        status &= ~WTM;

    bool inCheck = b->kingAttacked(b->side);

    bool hasLegalMove = false;
    MoveStack& list = b->moveStacks[0];
    for (int i = 0; i < list.count && !hasLegalMove; ++i) hasLegalMove = b->leavesKingSafe(list.moves[i]);

    bool over = false;
    bool draw = false;
    if (!hasLegalMove) {
        over = true;
        draw = !inCheck;  // stalemate
    } else if (b->fifty >= FIFTY_MOVES || b->repititions() >= 2 /* the third time */ || b->materialRemis()) {
        over = true;
        draw = true;
    }

    if (over) {
        status |= GAMOV;
        // The side to move is the one that is mated.
        if (b->side == BLACK)
            status |= WWON;
        else
            status &= ~WWON;
        if (draw) status |= REM;
    }

    if (inCheck)
        status |= CHECK;
    else
        status &= ~CHECK;
}
