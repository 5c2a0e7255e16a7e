// How the protocol loop classifies and splits a line, without running a game.
#include <gtest/gtest.h>

#include <string>

#include "shell/xboard.h"

namespace {

// isMove looks only at the first four characters: a lowercase file a to h, a rank 1 to 8, then
// another file and rank. Whatever follows is ignored, as in "e2e4 xyz" and "a1h8garbage", and a
// move from a square to itself passes. Capitals, a leading blank, a hyphen, rank 0 or 9 and a
// short line all fail.
TEST(XBoardParse, BareMovesAreRecognisedByTheirFirstFourCharacters) {
    struct Case {
        const char* line;
        bool move;
    } cases[] = {
        {"e2e4", true},     {"e7e8q", true},   {"e2e4 xyz", true}, {"a1a1", true},  {"h8h8", true},
        {"a1h8garbage", true},
        {"e2e", false},     {"", false},       {"i2e4", false},    {"e9e4", false}, {"e0e4", false},
        {"E2E4", false},    {" e2e4", false},  {"e2-e4", false},   {"new", false},  {"usermove e2e4", false},
    };
    XBoardInterface* xb = XBoardInterface::getHandle();
    for (const Case& c : cases) EXPECT_EQ(xb->isMove(c.line), c.move) << "[" << c.line << "]";
}

// findCommand cuts the line at its first blank or tab and looks the word up exactly, with case
// counting. Only that one separator is dropped, so the arguments keep any further blanks and any
// trailing blank, while a line with no arguments gives an empty string.
TEST(XBoardParse, TheFirstWordSelectsTheCommandAndTheRestIsKeptAsIs) {
    struct Case {
        const char* line;
        const char* word;  // null: no command
        const char* args;
    } cases[] = {
        {"new", "new", ""},
        {"new\t", "new", ""},
        {"level 40 5 0", "level", "40 5 0"},
        {"level  40   5 0 ", "level", " 40   5 0 "},  // one separator taken, the rest untrimmed
        {"time\t 500", "time", " 500"},
        {"otim 1000", "otim", "1000"},
        {"protover 2", "protover", "2"},
        {"setboard 8/8/8/8/8/8/8/K6k w - - 0 1", "setboard", "8/8/8/8/8/8/8/K6k w - - 0 1"},
        {" new", nullptr, ""},   // a leading blank gives the empty word
        {"", nullptr, ""},
        {"NEW", nullptr, ""},
        {"otime 10", nullptr, ""},  // the protocol word is "otim"
        {"newx", nullptr, ""},
    };
    XBoardInterface* xb = XBoardInterface::getHandle();
    for (const Case& c : cases) {
        // Starting from "stale" makes an expected empty argument string prove that findCommand
        // wrote args, rather than leaving it as it was. In the cases where no command is found,
        // args is not checked.
        std::string args = "stale";
        XBoardInterface::XBoardCommand* cmd = xb->findCommand(c.line, args);
        if (!c.word) {
            EXPECT_EQ(cmd, nullptr) << "[" << c.line << "]";
            continue;
        }
        ASSERT_NE(cmd, nullptr) << "[" << c.line << "]";
        EXPECT_STREQ(cmd->name, c.word);
        EXPECT_EQ(args, c.args) << "[" << c.line << "]";
    }
}

// The size check and the lookups together pin the table to exactly these 26 keys. Each entry's own
// name must equal its key, and its owner must be the shared handle.
TEST(XBoardParse, TheTableHoldsTheTwentySixProtocolWords) {
    XBoardInterface* xb = XBoardInterface::getHandle();
    const char* words[] = {"xboard", "usermove", "new",    "quit",     "playother", "protover", "white",
                           "black",  "st",       "level",  "time",     "otim",      "force",    "go",
                           "setboard", "accepted", "random", "hard",   "easy",      "post",     "nopost",
                           "analyze", "undo",    "hint",   "exit",     "remove"};
    EXPECT_EQ(xb->commands.size(), sizeof words / sizeof words[0]);
    for (const char* w : words) {
        auto it = xb->commands.find(w);
        ASSERT_NE(it, xb->commands.end()) << w;
        EXPECT_STREQ(it->second->name, w);
        EXPECT_EQ(it->second->owner, xb);
    }
    // The loop starts in force mode with the engine on Black.
    EXPECT_EQ(xb->state, XBoardInterface::FORCE);
    EXPECT_EQ(xb->engineColour, 1);
}

}  // namespace
