// Clock and time-control commands (level, settime/st, time) and the search
// commands (go/s, ponder, analyze/a, sset), plus the quick move of "dd i".
#include <cmath>
#include <cstdint>
#include <string>

#include "board/board.h"
#include "search/search.h"
#include "shell/basic_stuff.h"
#include "shell/commands.h"
#include "shell/console.h"
#include "shell/controller.h"
#include "shell/options.h"
#include "shell/stringtools.h"

namespace {

// Ten hours: input, not the clock, ends "ponder" and "analyze".
const int INPUT_SEARCH_MS = 36000000;
// "dd i" searches next to nothing.
const int INSTANT_MOVE_MS = 3;

// The time budget. In a control of some moves the clock keeps a reserve, and the
// first plies of a game get a tenth more time.
const long long CLOCK_RESERVE_MS = 6200;
const int OPENING_PLIES = 30;
// In sudden death a full clock gives a 50th of itself to a move, less as it runs
// down; on a clock below LOW_CLOCK_MS only 70 % of the increment is spent.
const int SUDDEN_DEATH_SHARE = 50;
const int LOW_CLOCK_MS = 10000;

// In a control of some moves, the moves left follow the game as the interface
// counts it: the moves of the side to move since the start position, whoever
// made them (force mode, "m" or a search), not the searches of this process.
void syncMovesLeft(Controller* c, const Board* b) {
    if (c->timeMode != TIME_CONTROL || c->movesPerControl <= 0) return;
    const int made = (b->plyCount - b->setupPly) / 2;
    c->movesLeft = c->movesPerControl - made % c->movesPerControl;
}

void playEngineMove(Controller* c, const Move& m) {
    c->board->makemove(m);
    c->followMove();
}

// The move a search chose: the search's ponder move answers the position it leaves.
void playSearchedMove(Controller* c, const Move& m) {
    playEngineMove(c, m);
    c->ponderPosition.take(c->board);
}

// A move of the book for the position when a book is in use, else the empty move.
Move bookMoveHere(Controller* c) {
    if (!c->useBook) return Move(0);
    c->board->gen(0, true);
    return c->randomBookMove();
}

// "ponder" and "analyze": a search that input alone ends; the ply-0 list is made
// to fit the Board again afterwards.
void searchUntilInput(Controller* c, bool pondering) {
    int depth = 0, solve = 0;
    c->search->mode = Search::UNTIL_INPUT;
    c->search->think(INPUT_SEARCH_MS, &depth, pondering, NO_DEPTH_LIMIT, nullptr, &solve, false);
    c->board->gen(0, true);
}

// One more move of the engine in the current time control.
void countDownMoves(Controller* c) {
    if (c->movesPerControl != 0) {
        if (--c->movesLeft <= 0) {
            c->movesLeft = c->movesPerControl;
            c->clock = clampInt(static_cast<long long>(c->clock) + c->baseTime);
        }
    }
}

}  // namespace

int searchTimeBudget(int timeMode, int movesPerControl, int baseTime, int increment, int clock, int movesLeft,
                     int plyCount) {
    if (timeMode == TIME_PER_MOVE) return baseTime;
    long long budget;
    if (movesPerControl != 0) {
        const long long left = movesLeft > 0 ? movesLeft : 1;
        budget = (static_cast<long long>(clock) - CLOCK_RESERVE_MS) / left + increment;
        if (plyCount < OPENING_PLIES) budget = budget * 110 / 100;
        return clampInt(budget);
    }
    const long long used = static_cast<long long>(baseTime) - clock;
    long long base;
    if (used < 0 || baseTime <= 0) {
        base = clock / SUDDEN_DEATH_SHARE;
    } else {
        const double bt = baseTime;
        const double u = static_cast<double>(used);
        base = static_cast<long long>(std::nearbyint((bt * bt - u * u) / (bt * SUDDEN_DEATH_SHARE)));
    }
    budget = base + (clock < LOW_CLOCK_MS ? static_cast<long long>(increment) * 70 / 100 : increment);
    if (budget < 1) budget = 1;
    return clampInt(budget);
}

// ---- level ----
class Controller::CmdLevel : public Controller::Command {
public:
    CmdLevel() { names.push_back("level"); }
    const char* describtion() override { return "Set time control: level <num_of_moves> <mmm:ss> <increment>."; }
    void execute(std::string& args) override {
        const std::size_t sep = args.find_first_of(" \t");
        const std::string movesField = sep == std::string::npos ? args : args.substr(0, sep);
        const long long moves = readInt(movesField);
        if (moves < 0) throw BadCmdException("Illegal value for number of moves.", BAD_SYNTAX);

        std::string rest = sep == std::string::npos ? std::string() : trim(args.substr(sep));
        const long long minutes = readInt(rest);
        long long seconds = 0;
        const std::size_t colon = rest.find(':');
        if (colon != std::string::npos) {
            const std::size_t blank = rest.find(' ');
            std::string sec;
            if (blank == std::string::npos || blank < colon)
                sec = rest.substr(colon + 1);
            else
                sec = rest.substr(colon + 1, blank - colon - 1);
            seconds = readInt(sec);
        }
        const long long time = (minutes * 60 + seconds) * 1000;
        if (time <= 0) throw BadCmdException("Illegal value for timecontrol.", BAD_SYNTAX);

        const std::size_t blank = rest.find(' ');
        const std::string incField = blank == std::string::npos ? std::string() : trim(rest.substr(blank));
        const long long inc = static_cast<long long>(readInt(incField)) * 1000;
        if (inc < 0) throw BadCmdException("Illegal value for increment.", BAD_SYNTAX);

        Controller* c = owner;
        c->movesPerControl = clampInt(moves);
        c->baseTime = clampInt(time);
        c->timeMode = TIME_CONTROL;
        c->increment = clampInt(inc);
        c->clock = c->baseTime;
        c->movesLeft = c->movesPerControl;
    }
};

// ---- settime / st ----
class Controller::CmdSetTime : public Controller::Command {
public:
    CmdSetTime() {
        names.push_back("settime");
        names.push_back("st");
    }
    const char* describtion() override { return "Set search time: st <time_in_secs>."; }
    void execute(std::string& args) override {
        const long long n = readInt(args);
        if (n <= 0) throw BadCmdException("Illegal value for time.", BAD_SYNTAX);
        owner->baseTime = clampInt(n * 1000);
        owner->timeMode = TIME_PER_MOVE;
    }
};

// ---- time ----
class Controller::CmdTime : public Controller::Command {
public:
    CmdTime() { names.push_back("time"); }
    const char* describtion() override { return "Set clock: time <centi_seconds>."; }
    void execute(std::string& args) override {
        const long long value = static_cast<long long>(readInt(args)) * 10;
        if (value <= 0) throw BadCmdException("Illegal value for timecontrol.", BAD_SYNTAX);
        owner->clock = clampInt(value);
    }
};

// ---- go / s ----
class Controller::CmdSearch : public Controller::Command {
public:
    CmdSearch() {
        names.push_back("go");
        names.push_back("s");
    }
    const char* describtion() override { return "Computer searches for a move."; }
    void execute(std::string&) override {
        Controller* c = owner;
        Board* b = c->board;
        if (b->gameFull()) throw BadCmdException(GAME_FULL_MESSAGE, ILLEGAL_MOVE);
        syncMovesLeft(c, b);
        // Whatever the search held before is of another position now.
        c->ponderPosition.set = false;
        // A book move costs no time and does not count towards resigning.
        const Move bm = bookMoveHere(c);
        if (!bm.isEmpty()) {
            countDownMoves(c);
            playEngineMove(c, bm);
            return;
        }
        const int budget = searchTimeBudget(c->timeMode, c->movesPerControl, c->baseTime, c->increment, c->clock,
                                            c->movesLeft, b->plyCount);
        const int t0 = time_in_ms();
        int depth = 0, solve = 0;
        const int score = c->search->think(budget, &depth, false, NO_DEPTH_LIMIT, nullptr, &solve, false);
        const Move m = legalRootMove(b, c->search->getBestMove());
        // A mated or stalemated root has nothing to play and no say in resigning.
        if (m.isEmpty()) return;
        if (GlobalGameOptions::getHandle()->resign) {
            if (score > c->resignThreshold) {
                c->resignCount = 0;
            } else if (++c->resignCount >= c->resignLimit) {
                c->status = GAMOV | RESIGN;
            }
        }
        const uint32_t used = msSince(t0);
        c->clock = clampInt(static_cast<long long>(c->clock) - used);
        countDownMoves(c);
        playSearchedMove(c, m);
    }
};

// ---- ponder ----
class Controller::CmdPonder : public Controller::Command {
public:
    CmdPonder() { names.push_back("ponder"); }
    const char* describtion() override { return "Ponder on current position."; }
    void execute(std::string&) override { searchUntilInput(owner, true); }
};

// ---- analyze / a ----
class Controller::CmdAnalyze : public Controller::Command {
public:
    CmdAnalyze() {
        names.push_back("analyze");
        names.push_back("a");
    }
    const char* describtion() override { return "Analyzes current position."; }
    void execute(std::string&) override {
        owner->board->gen(0, true);
        // Its ponder move answers the best move found, which is not made.
        owner->ponderPosition.set = false;
        searchUntilInput(owner, false);
    }
};

// ---- sset ----
class Controller::CmdSetSearchOptions : public Controller::Command {
public:
    CmdSetSearchOptions() { names.push_back("sset"); }
    const char* describtion() override { return "Set search options. [HELP]"; }
    const char* details() override {
        return "- sset <opt>+|- ...\n"
               "- with opt: 'n' for nullmoves\n"
               "-           'e' for extensions\n"
               "-           'f' for extended futility pruning\n"
               "- Example: sset n- e- turn nullmoves and extensions off.\n";
    }
    void execute(std::string& args) override {
        Search* s = owner->search;
        std::string text = args;
        for (;;) {
            text = trim(text);
            if (text.empty()) break;
            const char opt = text[0];
            const char* syntax;
            switch (opt) {
                case 'n': syntax = "Illegal syntax for setting nullmove option."; break;
                case 'e': syntax = "Illegal syntax for setting extensions option."; break;
                case 'f': syntax = "Illegal syntax for setting razoring option."; break;
                default: throw BadCmdException(std::string("Illegal parameter ") + opt, BAD_SYNTAX);
            }
            text.erase(0, 1);
            if (text.empty() || (text[0] != '+' && text[0] != '-')) throw BadCmdException(syntax, BAD_SYNTAX);
            const bool on = text[0] == '+';
            if (opt == 'n')
                s->setOptNullmoves(on);
            else if (opt == 'e')
                s->setOptExtensions(on);
            else
                s->setOptEFPruning(on);
            text.erase(0, 1);
        }
        tout << std::endl;
        tout << "- Extensions         : " << (s->getOptExtensions() ? "on" : "off") << std::endl;
        tout << "- Nullmoves          : " << (s->getOptNullMoves() ? "on" : "off") << std::endl;
        tout << "- Ext.Futil.Pruning  : " << (s->getOptEFPruning() ? "on" : "off") << std::endl;
        tout << std::endl;
    }
};

void registerSearchCommands(Controller* controller) {
    controller->registerCommands({new Controller::CmdLevel(), new Controller::CmdSearch(), new Controller::CmdSetTime(),
                                  new Controller::CmdTime(), new Controller::CmdSetSearchOptions(),
                                  new Controller::CmdAnalyze(), new Controller::CmdPonder()});
}

void ddInstantMove(Controller* controller) {
    Board* b = controller->board;
    if (b->gameFull()) throw BadCmdException(GAME_FULL_MESSAGE, ILLEGAL_MOVE);
    controller->ponderPosition.set = false;
    const Move bm = bookMoveHere(controller);
    if (!bm.isEmpty()) {
        playEngineMove(controller, bm);
        return;
    }
    int depth = 0, solve = 0;
    controller->search->think(INSTANT_MOVE_MS, &depth, false, NO_DEPTH_LIMIT, nullptr, &solve, false);
    const Move m = legalRootMove(b, controller->search->getBestMove());
    if (m.isEmpty()) {
        b->gen(0, true);
        return;
    }
    playSearchedMove(controller, m);
}
