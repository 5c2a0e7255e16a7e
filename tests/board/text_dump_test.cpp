/*
 * Checks the text the shared Board prints for a diagram, for its piece counts and for a single
 * bitboard. Standard output is captured with CaptureOut and compared line by line. Set-up calls
 * run inside their own inner CaptureOut scope, so their messages stay out of the captured text.
 */
#include "support/capture.h"
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"

namespace {

using CaptureOut = dral_test::CaptureOut;

// Splits captured output at newlines. A final newline adds no empty entry, so 18 printed lines
// give a vector of 18.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

TEST(BoardDump, DiagramOfStartAndOfASetUp) {
    Board* b = Board::getHandle();
    {
        CaptureOut quiet;
        b->initialize();
    }
    CaptureOut out;
    b->dump();
    std::vector<std::string> l = lines(out.text());
    // The eighteen lines are the header, then a separator before each of the eight ranks and one
    // after the last. Separators therefore sit at odd indices 1 to 17, and the ranks at even
    // indices 2 to 16, from rank 8 down.
    ASSERT_EQ(l.size(), 18u);
    EXPECT_EQ(l[0], "   A B C D E F G H    WHITE TO MOVE  No# 0");
    const std::string sep = "  |-+-+-+-+-+-+-+-|";
    for (int i = 1; i < 18; i += 2) EXPECT_EQ(l[i], sep) << i;
    EXPECT_EQ(l[2], " 8|r|n|b|q|k|b|n|r|");
    EXPECT_EQ(l[4], " 7|p|p|p|p|p|p|p|p|");
    // Empty squares alternate blank and dot by colour, with a dot on squares the colour of a1. So
    // rank 6 starts with a blank on a6, and rank 5 with a dot on a5.
    EXPECT_EQ(l[6], " 6| |.| |.| |.| |.|");
    EXPECT_EQ(l[8], " 5|.| |.| |.| |.| |");
    EXPECT_EQ(l[14], " 2|P|P|P|P|P|P|P|P|");
    EXPECT_EQ(l[16], " 1|R|N|B|Q|K|B|N|R|");

    std::string fen = "7k/8/8/8/8/8/8/K7 b - - 0 41";
    {
        CaptureOut quiet;
        ASSERT_TRUE(b->setupFEN(fen));
    }
    CaptureOut out2;
    b->dump();
    l = lines(out2.text());
    ASSERT_EQ(l.size(), 18u);
    // The number after No# is one less than the FEN move number: 41 gives 40, just as the start
    // position prints 0.
    EXPECT_EQ(l[0], "   A B C D E F G H    BLACK TO MOVE  No# 40");
    EXPECT_EQ(l[2], " 8| |.| |.| |.| |k|");
    EXPECT_EQ(l[16], " 1|K| |.| |.| |.| |");
}

TEST(BoardDump, Stats) {
    Board* b = Board::getHandle();
    {
        CaptureOut quiet;
        b->initialize();
    }
    CaptureOut out;
    // Six lines, pawns first. The totals of 16 count the king and the pawns along with the pieces.
    b->dumpStats();
    std::vector<std::string> l = lines(out.text());
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[0], "nWhitePawns   = 8 --- bBlackPawns   = 8");
    EXPECT_EQ(l[1], "nWhiteBishops = 2 --- bBlackBishops = 2");
    EXPECT_EQ(l[2], "nWhiteKnights = 2 --- bBlackKnights = 2");
    EXPECT_EQ(l[3], "nWhiteRooks   = 2 --- bBlackRooks   = 2");
    EXPECT_EQ(l[4], "nWhiteQueens  = 1 --- bBlackQueens  = 1");
    EXPECT_EQ(l[5], "nWhitePieces  = 16 --- bBlackPieces  = 16");
}

TEST(BoardDump, BitBoardRows) {
    std::string rows[8];
    // Bit 0 is a8 and bit 63 is h1. rows[r] holds board row r from the top, and its character c
    // stands for bit 8*r+c, so bit 15 lands at the end of rows[1].
    Board::getHandle()->dumpBitBoard((1ULL << 0) | (1ULL << 15) | (1ULL << 63), rows);
    EXPECT_EQ(rows[0], "10000000");
    EXPECT_EQ(rows[1], "00000001");
    for (int r = 2; r < 7; ++r) EXPECT_EQ(rows[r], "00000000");
    EXPECT_EQ(rows[7], "00000001");
}

}  // namespace
