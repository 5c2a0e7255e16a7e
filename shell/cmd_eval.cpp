// "dd e": the static evaluation of the current position, then its piece counts.
#include <iostream>

#include "board/board.h"
#include "search/eval.h"
#include "shell/controller.h"

void ddEvalCommand(Controller* controller) {
    Board* b = controller->board;
    // The whole window, which holds every score: the evaluation never cuts short.
    std::cout << "SCORE = " << Eval::getHandle()->eval(b, -INF, INF) << std::endl;
    b->dumpStats();
}
