// "dd e": the static evaluation of the current position, then its piece counts.
#include <iostream>

#include "board/board.h"
#include "search/eval.h"
#include "shell/controller.h"

void ddEvalCommand(Controller* controller) {
    Board* b = controller->board;
    std::cout << "SCORE = " << Eval::getHandle()->eval(b, -100000, 100000) << std::endl;
    b->dumpStats();
}
