// Game status: turn, check and the ends of a game, recomputed after every change.
#include "board/board.h"
#include "shell/controller.h"

void Controller::updateStatus() {
    Board* b = board;
    if (b->side == 2)
        status |= WTM;
    else
        status &= ~WTM;

    bool inCheck = b->kingAttacked(b->side);

    bool hasLegalMove = false;
    MoveStack& list = b->moveStacks[0];
    for (int i = 0; i < list.count && !hasLegalMove; ++i) {
        b->makemove(list.moves[i]);
        hasLegalMove = b->positionLegal();
        b->takebackmove();
    }

    bool over = false;
    bool draw = false;
    if (!hasLegalMove) {
        over = true;
        draw = !inCheck;  // stalemate
    } else if (b->fifty >= 100 || b->repititions() >= 2 || b->materialRemis()) {
        over = true;
        draw = true;
    }

    if (over) {
        status |= GAMOV;
        // The side to move is the one that is mated.
        if (b->side == 1)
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
