// The bit-board dump at the console, which asks before it shows the piece boards.
#include <gtest/gtest.h>

#include <string>

#include "support/dral_run.h"

namespace {

// "dd b" through the real binary: only "j" shows the piece boards.
TEST(BoardDump, AllBitBoardsAsksToGoOn) {
    const std::string dir = dral_test::makeScratchDir("text-dump");
    struct Case {
        const char* answer;
        bool pieces;
    };
    const Case cases[] = {{"j", true}, {"J", false}, {"y", false}, {"  j", true}, {"n", false}};
    for (const Case& c : cases) {
        dral_test::RunResult r = dral_test::runDral(dir, std::string("dd b\n") + c.answer + "\nquit\n");
        ASSERT_EQ(r.exitCode, 0) << r.out;
        const std::string& o = r.out;
        EXPECT_EQ(dral_test::countOf(o, "------------------------- WHITE PIECES -----------------\n"), 1);
        EXPECT_EQ(dral_test::countOf(o, "------------------------- BLACK PIECES -----------------\n"), 1);
        EXPECT_EQ(dral_test::countOf(o, "wPieces   wPiec45C  wPiec45AC wPiec90C  \n"), 1);
        // Rank 1 and rank 2 of the White occupancy, then its rotated boards.
        EXPECT_NE(o.find("\n00000000  "), std::string::npos);
        EXPECT_NE(o.find("\n11111111  "), std::string::npos);
        EXPECT_EQ(dral_test::countOf(o, "WEITER (j/n)?  "), 1);
        int white = dral_test::countOf(o, "-------- INDIVIDUAL PIECES WHITE --------------------------\n");
        int black = dral_test::countOf(o, "-------- INDIVIDUAL PIECES BLACK --------------------------\n");
        EXPECT_EQ(white, c.pieces ? 1 : 0) << c.answer;
        EXPECT_EQ(black, c.pieces ? 1 : 0) << c.answer;
        if (c.pieces) {
            EXPECT_NE(o.find("wPawns    wBishops  wKnights  wRooks    wQueens   wKing     \n"), std::string::npos);
            // Rank 1 of the White piece boards: no pawns, c1+f1 bishops, b1+g1 knights, ...
            EXPECT_NE(o.find("\n00000000  00100100  01000010  10000001  00010000  00001000  \n"),
                      std::string::npos)
                << o;
        }
        // The answer and the line end after it are used up: nothing reaches the command loop.
        EXPECT_EQ(dral_test::countOf(o, "Error - "), 0) << c.answer;
    }
}

}  // namespace
