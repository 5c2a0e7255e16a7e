// The command processor: line splitting, look-up, the table and the status word.
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "shell/controller.h"
#include "support/capture.h"
#include "support/test_controller.h"

using dral_test::controller;

// The shared test controller starts waiting for a game, with a 300000 ms clock for 40 moves and no
// increment. Its board is the one Board::getHandle returns.
TEST(ControllerTable, StartsWithoutAGameAndAFullClock) {
    Controller* c = controller();
    EXPECT_EQ(c->getStatus(), WAIT_GAME);
    EXPECT_EQ(c->clock, 300000);
    EXPECT_EQ(c->movesLeft, 40);
    EXPECT_EQ(c->baseTime, 300000);
    EXPECT_EQ(c->movesPerControl, 40);
    EXPECT_EQ(c->timeMode, 1);
    EXPECT_EQ(c->increment, 0);
    EXPECT_EQ(c->resignThreshold, -600);
    EXPECT_EQ(c->resignLimit, 3);
    EXPECT_FALSE(c->useBook);
    EXPECT_EQ(c->board, Board::getHandle());
    EXPECT_NE(c->search, nullptr);
}

// Each alias pair maps to one Command object, whose first name is the main one. Look-up matches
// case exactly, so "m" and "M" are different commands. Every table key is among its command's
// names, and every command is owned by this controller.
TEST(ControllerTable, AliasesShareOneObjectAndNamesAreCaseSensitive) {
    Controller* c = controller();
    const std::pair<const char*, const char*> aliases[] = {{"help", "?"}, {"d", "dump"}, {"setboard", "sb"}};
    for (const auto& a : aliases) {
        ASSERT_EQ(c->commands.count(a.first), 1u) << a.first;
        EXPECT_EQ(c->commands[a.first], c->commands[a.second]) << a.first;
        EXPECT_EQ(c->commands[a.first]->names.front(), a.first);
    }
    EXPECT_NE(c->commands["m"], c->commands["M"]);
    for (const auto& entry : c->commands) {
        bool listed = false;
        for (const std::string& n : entry.second->names) listed |= n == entry.first;
        EXPECT_TRUE(listed) << entry.first;
        EXPECT_EQ(entry.second->owner, c);
    }
    const char* own[] = {"quit", "new", "help", "d", "dd", "m", "undo", "M", "setboard", "info", "perft", "create_kedb"};
    for (const char* n : own) EXPECT_EQ(c->commands.count(n), 1u) << n;
    // A command with nothing more to tell gives "N/A" as its details.
    EXPECT_STREQ(c->commands["quit"]->details(), "N/A");
}

// findCommand skips leading blanks and tabs and cuts off the first word. The rest becomes the
// arguments, with outer blanks trimmed and inner ones kept. An unknown word, a blank line or a
// name in the wrong case gives false.
TEST(ControllerDispatch, SplitsTheLineOnce) {
    Controller* c = controller();
    struct Case {
        const char* line;
        bool found;
        const char* command;  // main name
        const char* args;
    };
    const Case cases[] = {
        {"m e2e4", true, "m", "e2e4"},
        {"m\te2e4", true, "m", "e2e4"},
        {"m   e2e4   ", true, "m", "e2e4"},
        {"  \tm e2  e4\t ", true, "m", "e2  e4"},
        {"? m", true, "help", "m"},
        {"quit now and forever", true, "quit", "now and forever"},
        {"setboard", true, "setboard", ""},
        {"   ", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
        {"Help", false, nullptr, nullptr},
        {"mm e2e4", false, nullptr, nullptr},
        {"xboard", false, nullptr, nullptr},
    };
    for (const Case& k : cases) {
        Controller::Command* cmd = nullptr;
        std::string args = "untouched";
        EXPECT_EQ(c->findCommand(k.line, cmd, args), k.found) << k.line;
        if (k.found) {
            ASSERT_NE(cmd, nullptr);
            EXPECT_EQ(cmd->names.front(), k.command) << k.line;
            EXPECT_EQ(args, k.args) << k.line;
        }
    }
    // An empty line is accepted and does nothing. A line of only blanks goes to look-up and throws
    // BadCmdException "Unknown Command" with code 0.
    EXPECT_TRUE(c->processCommand(""));
    try {
        c->processCommand(" \t ");
        FAIL() << "a blank line is no command";
    } catch (const BadCmdException& e) {
        EXPECT_STREQ(e.what(), "Unknown Command");
        EXPECT_EQ(e.code, 0);
    }
}

// dumpGameStatus prints the name of each set bit, lowest bit first, each followed by a blank.
// 0x1ff sets the nine lowest bits, so the second dump names nine flags.
TEST(ControllerStatus, DumpListsBitsInBitOrder) {
    Controller* c = controller();
    int saved = c->status;
    c->status = CHECK | WAIT_MV | WTM;
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    c->dumpGameStatus();
    c->status = 0x1ff;
    c->dumpGameStatus();
    std::cout.rdbuf(old);
    // The saved word is put back because later tests use the same controller.
    c->status = saved;
    EXPECT_EQ(captured.str(), "WTM WAIT_MV CHECK WAIT_GAME WTM GAMOV REM WWON CNCLD WAIT_MV CHECK RESIGN ");
}

// Setting up a position with "sb" computes its status. A halfmove clock of 99 plays on while 100
// ends the game, and a mate with the clock at 120 is reported with CHECK and WWON and without REM.
TEST(ControllerStatus, MateStalemateAndPlayOn) {
    Controller* c = controller();
    const dral_test::CaptureOut silenced;
    struct Case {
        const char* fen;
        int status;  // after set-up
    };
    const Case cases[] = {
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", WAIT_MV | WTM | GAMOV | CHECK},
        {"k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", WAIT_MV | GAMOV | REM | WWON},
        {"k7/8/1K6/8/8/8/2Q5/8 w - - 99 60", WAIT_MV | WTM},
        {"k7/8/1K6/8/8/8/2Q5/8 w - - 100 60", WAIT_MV | WTM | GAMOV | REM},
        {"7k/5KQ1/8/8/8/8/8/8 b - - 120 80", WAIT_MV | GAMOV | WWON | CHECK},  // a mate beats fifty moves
        {"8/8/8/8/8/3KP3/8/7k w - - 0 1", WAIT_MV | WTM},
    };
    for (const Case& k : cases) {
        c->processCommand(std::string("sb ") + k.fen);
        EXPECT_EQ(c->getStatus(), k.status) << k.fen;
    }
}

// "undo" recomputes the status for the position reached. An undone mate, stalemate or resignation
// lets play go on. Going back one move to a position already over by the fifty-move count or by
// material ends the game again. With no move to take back, the set-up result stays.
TEST(ControllerStatus, ATakeBackLeavesTheStatusOfThePositionReached) {
    Controller* c = controller();
    const dral_test::CaptureOut silenced;
    struct Case {
        const char* fen;
        std::vector<const char*> moves;
        bool resigned;  // the last move was the engine's, which resigned
        int undos;
        int status;
    } cases[] = {
        // A mate, a stalemate and a resignation taken back: the game goes on.
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", {"d8h4"}, false, 1, WAIT_MV},
        {"k7/8/1K6/8/8/8/2Q5/8 w - - 0 1", {"c2c7"}, false, 1, WAIT_MV | WTM},
        {"k7/8/1K6/8/8/8/2Q5/8 w - - 0 1", {"c2d2"}, true, 1, WAIT_MV | WTM},
        // Back to a position that ended the game by fifty moves or by material: still over.
        {"k7/8/1K6/8/8/8/2Q5/8 w - - 99 60", {"c2d2", "a8b8"}, false, 1, WAIT_MV | GAMOV | REM | WWON},
        {"k7/8/1K6/8/8/8/2Q5/8 w - - 99 60", {"c2d2", "a8b8"}, false, 2, WAIT_MV | WTM},
        {"k7/8/8/8/8/8/1p6/3N3K w - - 0 1", {"d1b2", "a8b8"}, false, 1, WAIT_MV | GAMOV | REM | WWON},
        {"k7/8/8/8/8/8/1p6/3N3K w - - 0 1", {"d1b2", "a8b8"}, false, 2, WAIT_MV | WTM},
        // Nothing to take back below the set-up: the result stays.
        {"k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", {}, false, 1, WAIT_MV | GAMOV | REM | WWON},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fen);
        c->processCommand(std::string("sb ") + k.fen);
        for (const char* m : k.moves) c->processCommand(std::string("m ") + m);
        if (k.resigned) {
            // As the search leaves it: the word assigned, then the move's status.
            c->status = GAMOV | RESIGN;
            c->updateStatus();
        }
        // Each undo is a separate command, so the status is recomputed after every step back.
        for (int i = 0; i < k.undos; ++i) c->processCommand("undo");
        EXPECT_EQ(c->getStatus(), k.status);
    }
}
