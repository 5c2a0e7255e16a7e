/*
 * Tests FEN set-up on the shared Board: which texts are accepted, how each field and counter is
 * stored, and which positions are refused as unreachable. It also checks that a refused text
 * changes nothing and prints nothing, and it loads the first line of a FEN file from the directory
 * held in GlobalGameOptions. The helper setup copies the text, because setupFEN trims its argument
 * in place, and it silences the clearing messages. Squares count from a8 as 0 to h1 as 63, so d6
 * is 19 and d3 is 43.
 */
#include "support/capture.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "board/board.h"
#include "shell/options.h"
#include "support/board_test_util.h"

namespace {

using CaptureOut = dral_test::CaptureOut;

const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

bool setup(const std::string& fen) {
    CaptureOut quiet;
    std::string f = fen;
    return Board::getHandle()->setupFEN(f);
}

TEST(FenSetup, StartPositionMatchesInitialize) {
    Board* b = Board::getHandle();
    {
        CaptureOut quiet;
        b->initialize();
    }
    // Snapshot of what initialize leaves: twelve bitboards, the four hash keys and the 19 stats
    // slots. These are compared below with what set-up from the start FEN builds.
    const uint64_t boards[] = {b->wPieces, b->bPieces, b->wPiec90C, b->bPiec90C, b->wPiec45C, b->bPiec45C,
                               b->wPiec45AC, b->bPiec45AC, b->wPawns, b->bPawns, b->wKing, b->bQueens};
    const uint32_t keys[] = {b->z1, b->z2, b->zp1, b->zp2};
    PositionStats st = b->stats;

    // Side, castling rights and ply count are scrambled first. That way the checks after set-up
    // can only pass if setupFEN writes these fields instead of keeping what was there.
    b->side = 1;
    b->castle = 3;
    b->plyCount = 7;
    ASSERT_TRUE(setup(kStart));
    boardtest::expectStartState(*b);
    EXPECT_EQ(b->historyBase, 0);
    const uint64_t after[] = {b->wPieces, b->bPieces, b->wPiec90C, b->bPiec90C, b->wPiec45C, b->bPiec45C,
                              b->wPiec45AC, b->bPiec45AC, b->wPawns, b->bPawns, b->wKing, b->bQueens};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(boards[i], after[i]) << "board " << i;
    EXPECT_EQ(keys[0], b->z1);
    EXPECT_EQ(keys[1], b->z2);
    EXPECT_EQ(keys[2], b->zp1);
    EXPECT_EQ(keys[3], b->zp2);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(st.slot[i], b->stats.slot[i]) << "stats slot " << i;
}

TEST(FenSetup, AcceptsAndRejects) {
    struct Case {
        const char* fen;
        bool ok;
    };
    // Four fields suffice and the counters are optional. Surrounding blanks and tabs are trimmed,
    // and words after the move number are ignored. A doubled blank inside, a lone clock, a
    // negative or non-numeric counter, a repeated or unknown castling letter, an ep square off the
    // board, a digit 0 or 9, or a rank that does not sum to eight squares is refused. Each side
    // also needs exactly one king.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", true},
        {"  4k3/8/8/8/8/8/8/4K3 b - - 3 20\t", true},
        {"4k3/8/8/8/8/8/8/4K3 w qkQK e3 0 1", true},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 trailing words", true},
        {"4k3/8/8/8/8/8/8/4K3 w - a1 0 1", true},           // impossible ep square: read as none
        {"4k2P/8/8/8/8/8/8/p3K3 w KQkq - 0 1", true},       // pawns on the back ranks, rights without rooks
        {"4k3/8/8/8/8/8/8/4K3 w - - 0", false},             // clock without move number
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 ", false},
        {"4k3/8/8/8/8/8/8/4K3 w - -  0 1", false},          // two blanks
        {"4k3/8/8/8/8/8/8/4K3  w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/4K3 w  - - 0 1", false},
        {"4k3/8/8/8/8/8/8/4K3 w - e9 0 1", false},
        {"4k3/8/8/8/8/8/8/4K3 w - i3 0 1", false},
        {"4k3/8/8/8/8/8/8/4K3 w - e 0 1", false},
        {"4k3/8/8/8/8/8/8/4K3 w KK - 0 1", false},
        {"4k3/8/8/8/8/8/8/4K3 w KX - 0 1", false},
        {"4k3/8/8/8/8/8/8/4K3 w KQ", false},                // castling field and nothing after it
        {"4k3/8/8/8/8/8/8/4K3 w", false},
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", false},
        {"4k3/8/8/8/8/8/8/4K3 w - - x 1", false},
        {"4k3/8/8/8/8/8/8/4K3 w - - -1 1", false},
        {"4k3/8/8/8/8/8/8/4K3 w - -x", false},
        {"4k3/7/8/8/8/8/8/4K3 w - - 0 1", false},           // row of 7
        {"4k3/8/8/8/8/8/8/4K4 w - - 0 1", false},           // row of 9
        {"4k3/ppppppppp/8/8/8/8/8/4K3 w - - 0 1", false},
        {"4k3/9/8/8/8/8/8/4K3 w - - 0 1", false},
        {"4k3/08/8/8/8/8/8/4K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8 w - - 0 1", false},               // seven rows
        {"4k3/8/8/8/8/8/8/4K3/8 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/4X3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/4K3", false},
        {"", false},
        {"8/8/8/8/8/8/8/4K3 w - - 0 1", false},             // no Black king
        {"4k3/8/8/8/8/8/8/8 w - - 0 1", false},             // no White king
        {"4k2k/8/8/8/8/8/8/4K3 w - - 0 1", false},          // two Black kings
        {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", false},
    };
    // The FEN is printed in quotes on failure so that leading and trailing blanks stay visible.
    for (const Case& c : cases) EXPECT_EQ(setup(c.fen), c.ok) << '"' << c.fen << '"';
}

TEST(FenSetup, EnPassantFieldOnlyWhereADoubleStepLeftIt) {
    struct {
        const char* fen;
        int ep;  // kept square, 0 when read as "-"
    } cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 19},
        {"4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1", 19},     // kept even with nobody to take
        {"4k3/8/8/8/3P4/8/8/4K3 b - d3 0 1", 43},
        {"4k3/8/8/8/3P4/8/8/4K3 w - d3 0 1", 0},      // White to move: x3 is no Black double step
        {"4k3/8/8/3p4/8/8/8/4K3 b - d6 0 1", 0},
        {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", 0},      // no Black pawn on d5
        {"4k3/8/8/3P4/8/8/8/4K3 w - d6 0 1", 0},      // a White one
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", 0},   // d6 taken
        {"4k3/3r4/8/3pP3/8/8/8/4K3 w - d6 0 1", 0},   // d7 taken
        {"4k3/8/8/8/3Pp3/8/3N4/4K3 b - d3 0 1", 0},   // d2 taken
        {"4k3/8/8/8/8/8/8/r3K3 w - c1 0 1", 0},
        {"R3k3/8/8/8/8/8/8/4K3 b - c8 0 1", 0},
        {"4k3/8/8/8/8/8/8/4K3 w - a1 0 1", 0},
        {"4k3/8/8/8/8/8/8/4K3 b - h8 0 1", 0},
    };
    // A square is kept only when it lies behind a pawn of the side not to move that could just
    // have stepped two. With White to move, d6 needs a Black pawn on d5 and an empty d6 and d7.
    // Any other square is read as none rather than refused, so every set-up here succeeds.
    for (const auto& c : cases) {
        ASSERT_TRUE(setup(c.fen)) << c.fen;
        EXPECT_EQ(Board::getHandle()->ep, c.ep) << c.fen;
    }
}

TEST(FenSetup, RefusesPositionsNoGameReaches) {
    struct {
        const char* what;
        const char* fen;
        bool ok;
    } cases[] = {
        {"side not to move in check", "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", false},
        {"the same by a pawn", "8/8/8/8/8/5k2/6P1/K7 w - - 0 1", false},
        {"the same by a knight", "4k3/8/3N4/8/8/8/8/K7 w - - 0 1", false},
        {"kings side by side", "8/8/8/8/8/8/4k3/4K3 w - - 0 1", false},
        {"kings side by side, Black to move", "8/8/8/8/8/8/4k3/4K3 b - - 0 1", false},
        {"three checkers", "4k3/8/8/8/1b6/8/4r3/r3K2n w - - 0 1", false},
        {"two rooks on the king's rank", "8/8/8/8/8/8/k7/r3K2r w - - 0 1", false},
        {"two bishops on the king's diagonal", "8/b7/8/8/3K4/8/8/k5b1 w - - 0 1", false},
        {"a pawn and a bishop on one diagonal", "8/1k6/8/8/3p4/4K3/8/6b1 w - - 0 1", false},
        {"two kings a side", "4k3/8/8/8/8/8/8/K3K3 w - - 0 1", false},
        {"one check", "4k3/8/8/8/8/8/8/r3K3 w - - 0 1", true},
        {"rook and knight: a discovered check", "4k3/8/8/8/8/3n4/8/r3K3 w - - 0 1", true},
        {"rook and bishop on two lines", "4k3/8/8/8/1b6/8/8/4K2r w - - 0 1", true},
        {"the side to move gives check", "4k3/8/8/8/8/8/8/4R1K1 b - - 0 1", true},
    };
    // These are refused: a side not to move that stands in check, touching kings, three checkers,
    // and two checkers along one kind of line (two rooks on the king's rank, two bishops on one
    // diagonal, or a pawn and a bishop sharing a diagonal). Two checkers on different lines, such
    // as a rook with a bishop or a rook with a knight, are accepted.
    for (const auto& c : cases) EXPECT_EQ(setup(c.fen), c.ok) << c.what;
}

TEST(FenSetup, FieldsAndCounters) {
    Board* b = Board::getHandle();
    ASSERT_TRUE(setup("r3k2r/8/8/3pP3/8/8/8/R3K2R w Kq d6 7 10"));
    // side is 2 for White to move and 1 for Black. Castling right K is bit 1 and right q is bit 8.
    EXPECT_EQ(b->side, 2);
    EXPECT_EQ(b->castle, 1 | 8);
    EXPECT_EQ(b->ep, 19);  // d6
    EXPECT_EQ(b->fifty, 7);
    // The ply count is the move number less one whichever side moves, so move 10 gives 9.
    // historyBase starts at the same value.
    EXPECT_EQ(b->plyCount, 9);
    EXPECT_EQ(b->historyBase, 9);
    EXPECT_EQ(b->irreversibleCount, 0);
    EXPECT_EQ(b->wCastled, 0);
    EXPECT_EQ(b->stats.nWhitePieces, 4);
    EXPECT_EQ(b->stats.bBlackPieces, 4);

    struct Counters {
        const char* tail;
        int fifty;
        int ply;
    };
    const Counters counters[] = {
        {"", 0, 0},
        {" 0 0", 0, 0},
        {" 0 1", 0, 0},
        {" 12 2", 12, 1},
        {" 255 300", 255, 299},
        // Huge counters are clamped: the history has room for the game.
        {" 256 512", 255, 511},
        {" 99999999999999999999999 99999999999999999999999", 255, 511},
    };
    // With Black to move, no counters leave both values at 0, and a move number of 0 or 1 gives
    // ply 0. " 12 2" gives clock 12 and ply 1. The clock stops at 255 and the ply at 511, even for
    // numbers too long for any integer type.
    for (const Counters& c : counters) {
        ASSERT_TRUE(setup(std::string("4k3/8/8/8/8/8/8/4K3 b - -") + c.tail)) << c.tail;
        EXPECT_EQ(b->side, 1);
        EXPECT_EQ(b->fifty, c.fifty) << c.tail;
        EXPECT_EQ(b->plyCount, c.ply) << c.tail;
        EXPECT_EQ(b->historyBase, c.ply) << c.tail;
    }
}

// A set-up position starts its own history: what was played before it is never
// taken for a repetition, whatever its counters say.
TEST(FenSetup, HistoryStartsAtTheSetUp) {
    Board* b = Board::getHandle();
    {
        CaptureOut quiet;
        b->initialize();
    }
    // Shuffle the knights twice: the start position stands at plies 0, 4 and 8.
    const int shuffle[][2] = {{62, 45}, {6, 21}, {45, 62}, {21, 6}};
    for (int round = 0; round < 2; ++round) {
        for (const auto& mv : shuffle) {
            // The ply-0 list is regenerated before each lookup, because every makemove changes the
            // position. Squares 62 and 45 are g1 and f3, and 6 and 21 are g8 and f6.
            b->gen(0, true);
            Move m = findMove(b->moveStacks[0], mv[0], mv[1], 0);
            ASSERT_NE(m.word, 0u);
            b->makemove(m);
        }
    }
    ASSERT_EQ(b->plyCount, 8);
    // At ply 8 the start position has stood twice before, at plies 0 and 4.
    ASSERT_EQ(b->repititions(), 2);

    // The same position again, with a clock and move number that reach back over
    // those plies.
    ASSERT_TRUE(setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 20 11"));
    // Move 11 gives ply 10. historyBase 10 puts the knight moves played before the set-up out of
    // reach, so no repetition is counted.
    EXPECT_EQ(b->plyCount, 10);
    EXPECT_EQ(b->historyBase, 10);
    EXPECT_EQ(b->repititions(), 0);

    // A new game starts its history at ply 0 again.
    {
        CaptureOut quiet;
        b->initialize();
    }
    EXPECT_EQ(b->historyBase, 0);
}

TEST(FenSetup, ReadsOnlyTheFirst255Characters) {
    Board* b = Board::getHandle();
    // The text before the zeros is 29 characters long, so the zeros fill it to exactly 255. The
    // "42" falls past the limit, leaving a move number of 0 and ply 0.
    std::string fen = "4k3/8/8/8/8/8/8/4K3 w - - 0 ";
    // The move number's digits run past character 255: only its zeros are read.
    fen += std::string(255 - fen.size(), '0') + "42";
    ASSERT_TRUE(setup(fen));
    EXPECT_EQ(b->plyCount, 0);

    std::string padded = "4k3/8/8/8/8/8/8/4K3 w - - 0 ";
    // One zero fewer moves the cut to between "4" and "2", giving move number 4 and ply 3.
    padded += std::string(255 - padded.size() - 1, '0') + "42";
    ASSERT_TRUE(setup(padded));
    EXPECT_EQ(b->plyCount, 3);  // "4" is the 255th character
}

TEST(FenSetup, FailureLeavesBoardAlone) {
    Board* b = Board::getHandle();
    // Black to move at move 30 with clock 5. After the failures below, the board must still show
    // side 1, fifty 5 and ply 29.
    ASSERT_TRUE(setup("4k3/8/8/8/8/8/4P3/4K3 b - - 5 30"));
    uint32_t z1 = b->z1, zp1 = b->zp1;
    uint64_t occ = b->occupied();
    // A malformed text and a well-formed position no game reaches.
    for (const char* text : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0",
                             "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1"}) {
        CaptureOut out;
        std::string bad = text;
        EXPECT_FALSE(b->setupFEN(bad));
        EXPECT_EQ(out.text(), "");  // no message, no clearing lines
    }
    EXPECT_EQ(b->z1, z1);
    EXPECT_EQ(b->zp1, zp1);
    EXPECT_EQ(b->occupied(), occ);
    EXPECT_EQ(b->side, 1);
    EXPECT_EQ(b->fifty, 5);
    EXPECT_EQ(b->plyCount, 29);
}

TEST(FenSetup, PrintsClearingLinesThenSetUp) {
    Board* b = Board::getHandle();
    CaptureOut out;
    // Blanks on both sides of the start FEN show the in-place trimming while the messages still
    // appear.
    std::string fen = std::string("   ") + kStart + "  ";
    ASSERT_TRUE(b->setupFEN(fen));
    EXPECT_EQ(fen, kStart);  // trimmed in place
    std::string text = out.text();
    std::size_t hash = text.find("Clearing Hash ... ");
    std::size_t phash = text.find("Clearing PHash ... ");
    std::size_t setup = text.find("Setting up FEN position ... OK.\n");
    ASSERT_NE(hash, std::string::npos);
    ASSERT_NE(phash, std::string::npos);
    ASSERT_NE(setup, std::string::npos);
    // Only the order against the final OK line is checked; the two clearing messages may come in
    // either order.
    EXPECT_LT(hash, setup);
    EXPECT_LT(phash, setup);
}

TEST(FenSetup, LoadsFirstLineOfFileWithCrlf) {
    Board* b = Board::getHandle();
    GlobalGameOptions* opt = GlobalGameOptions::getHandle();
    // The directory is saved so it can be restored at the end, and files are written into
    // DRAL_BUILD_DIR.
    std::string saved = opt->fenDirectory;
    std::string dir = std::string(DRAL_BUILD_DIR) + "/";
    opt->fenDirectory = dir;
    std::string name = "text_fen_test_position.fen";
    {
        std::ofstream f(dir + name, std::ios::binary);
        // The file holds two CRLF lines. Only the first is set up, and its move number 12 is still
        // read with the CR after it, giving Black to move, ply 11 and the Black king on e2, square
        // 52.
        f << "8/8/8/8/8/8/4k3/K7 b - - 0 12\r\n4k3/8/8/8/8/8/8/4K3 w - - 0 1\r\n";
    }
    {
        CaptureOut out;
        ASSERT_TRUE(b->loadFENFile(name));
        // The opening message names the full path: fenDirectory followed by the file name.
        EXPECT_NE(out.text().find("Opening " + dir + name + " ... OK.\n"), std::string::npos) << out.text();
    }
    EXPECT_EQ(b->side, 1);
    EXPECT_EQ(b->plyCount, 11);
    EXPECT_EQ(b->bKingSquare, 52);

    {
        CaptureOut out;
        EXPECT_FALSE(b->loadFENFile("no_such_file.fen"));
        EXPECT_EQ(out.text(), "Opening " + dir + "no_such_file.fen ... Error!\n");
    }
    {
        // The empty name of `sb ""` is the FEN directory itself, which is no file.
        CaptureOut out;
        EXPECT_FALSE(b->loadFENFile(""));
        EXPECT_EQ(out.text(), "Opening " + dir + " ... Error!\n");
    }
    // Neither failed load touched the position read from the file.
    EXPECT_EQ(b->plyCount, 11);
    // The file is removed and the directory put back, so later tests find neither changed.
    std::remove((dir + name).c_str());
    opt->fenDirectory = saved;
}

// Only the first line of a FEN file is read, and of it no more than set-up reads
// of a text: a long line is taken as its beginning would be as a whole line.
TEST(FenSetup, FileLineLengthLimit) {
    Board* b = Board::getHandle();
    GlobalGameOptions* opt = GlobalGameOptions::getHandle();
    const std::string saved = opt->fenDirectory;
    const std::string dir = std::string(DRAL_BUILD_DIR) + "/";
    opt->fenDirectory = dir;
    const std::string name = "text_fen_test_long.fen";
    const std::string fen = "4k3/8/8/8/8/8/8/4K3 b - - 0 1";
    // padded(n) fills the FEN with blanks up to n characters, so n must be at least the FEN's 29.
    auto padded = [&](std::size_t length) { return fen + std::string(length - fen.size(), ' '); };
    const struct {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
        {"4096 characters", padded(4096) + "\n", true},
        {"4095 characters and CRLF", padded(4095) + "\r\n", true},
        {"4096 characters and CRLF", padded(4096) + "\r\n", true},
        {"4097 characters", padded(4097) + "\n", true},
        {"no line end", padded(4000), true},
        {"only the first line", fen + "\n" + std::string(9000, 'x'), true},
        {"a long comment after the counters", fen + " " + std::string(5000, 'x') + "\n", true},
        {"a long comment without a blank", fen + std::string(5000, 'x') + "\n", true},
        {"blanks before the position and a long comment", std::string(3000, ' ') + fen + std::string(5000, 'x'), true},
        {"a long comment after the en-passant field", "4k3/8/8/8/8/8/8/4K3 b - - " + std::string(5000, 'x'), false},
        {"a long line that is no FEN", std::string(9000, 'x') + "\n", false},
        {"a long line of zero bytes", std::string(9000, '\0'), false},
    };
    // The case with a long comment after the en-passant field fails because its letters stand
    // where the clock must be, like the clock "x" refused in AcceptsAndRejects.
    for (const auto& c : cases) {
        {
            std::ofstream f(dir + name, std::ios::binary);
            f << c.text;
        }
        // The start position has White to move (side 2). The file's FEN has Black to move, so side
        // 1 shows a load that succeeded and side 2 one that left the board untouched.
        setup(kStart);
        bool ok;
        {
            CaptureOut quiet;
            ok = b->loadFENFile(name);
        }
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(b->side, c.ok ? 1 : 2) << c.what;
    }
    std::remove((dir + name).c_str());
    opt->fenDirectory = saved;
}

}  // namespace
