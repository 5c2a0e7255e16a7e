#include "board/board.h"

void Board::makeNull() {
    int n = plyCount;
    HistoryEntry& h = history.entries[n];
    h.move = Move(0);
    h.irreversibleCount = irreversibleCount;
    h.fifty = fifty;
    h.castle = castle;
    h.ep = ep;
    history.z1Keys[n] = z1;
    plyCount = n + 1;
    ep = 0;
    ++fifty;
    z1 ^= NULL_MOVE_KEY;
    side ^= 3;
}
