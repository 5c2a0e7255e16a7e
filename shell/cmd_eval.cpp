// "dd e": the static evaluation of the current position, then its piece counts.
#include <iostream>

#include "board/board.h"
#include "search/eval.h"
#include "shell/controller.h"

// Every score lies inside this window, mates too: the evaluation never cuts short.
constexpr int FULL_WINDOW = 100000;

void ddEvalCommand(Controller* controller) {
    Board* b = controller->board;
    std::cout << "SCORE = " << Eval::getHandle()->eval(b, -FULL_WINDOW, FULL_WINDOW) << std::endl;
    b->dumpStats();
}
