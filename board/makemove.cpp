/*
 * Passes the turn: history gets an empty move, the key toggles.
 */
#include "board/board.h"

void Board::makeNull() {
    pushHistory(Move(0));
    ep = 0;
    ++fifty;
    z1 ^= NULL_MOVE_KEY;
    side = XSIDE(side);
}
