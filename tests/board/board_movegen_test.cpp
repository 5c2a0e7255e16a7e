// Generation orders, check evasions and exchange values in small positions.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "support/board_test_util.h"

using boardtest::coord;
using boardtest::listOf;
using boardtest::setUp;
using boardtest::setUpUnreachable;
using boardtest::split;
using boardtest::sq;

namespace {

struct OrderCase {
    const char* what;
    const char* fen;
    const char* moves;       // the whole list, in order
    bool unreachable = false;  // fen is a placement and White is to move
};

// The lists show White's movers taken highest square first (g1 before b1, e1 before a1) and
// Black's lowest first (b8 before g8, a5 before d5). Pushes come after the king's moves, and each
// double step follows its single step.
TEST(Generation, ListsComeInTheirFixedOrder) {
    const OrderCase cases[] = {
        {"initial position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "g1h3 g1f3 b1c3 b1a3 h2h3 h2h4 g2g3 g2g4 f2f3 f2f4 e2e3 e2e4 d2d3 d2d4 c2c3 c2c4 b2b3 b2b4 a2a3 a2a4"},
        {"rook, bishop, king, long castling", "4k3/8/8/3p4/4P3/8/8/R3KB2 w Q - 0 1",
         "e4d5 a1d1 a1c1 a1b1 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 f1g2 f1e2 f1h3 f1d3 f1c4 f1b5 f1a6 "
         "e1d1 e1f2 e1e2 e1d2 e1c1 e4e5"},
        {"Black after 1. e4 (the e3 square gives nothing)",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "b8a6 b8c6 g8f6 g8h6 h7h6 h7h5 g7g6 g7g5 f7f6 f7f5 e7e6 e7e5 d7d6 d7d5 c7c6 c7c5 b7b6 b7b5 a7a6 a7a5"},
        {"capture promotions before push promotions", "3r3k/4P3/8/8/8/8/8/K7 w - - 0 1",
         "e7d8q e7d8r e7d8n e7d8b e7e8q e7e8r e7e8n e7e8b a1b1 a1b2 a1a2"},
        {"en passant, higher from-square first", "4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1",
         "f5e6 d5e6 e1f1 e1d1 e1f2 e1e2 e1d2 f5f6 d5d6"},
        {"no pawn in front of the en-passant square: no capture", "4k3/8/8/3P1P2/8/8/8/4K3 w - e6 0 1",
         "e1f1 e1d1 e1f2 e1e2 e1d2 f5f6 d5d6"},
        {"a king capture stops the rook routine", "4k3/8/8/8/8/8/8/R3R1K1",
         "e1f1 e1d1 e1c1 e1b1 e1e2 e1e3 e1e4 e1e5 e1e6 e1e7 g1h1 g1f1 g1h2 g1g2 g1f2", true},
        {"Black pawns: captures towards a then h, en passant, push promotions descending",
         "4k3/8/8/8/3pPp2/2N3N1/1p4p1/4K3 b - e3 0 1",
         "d4c3 f4g3 d4e3 f4e3 g2g1q g2g1r g2g1n g2g1b b2b1q b2b1r b2b1n b2b1b e8d8 e8f8 e8d7 e8e7 e8f7 f4f3 d4d3"},
        {"Black rooks: movers ascending, targets descending", "3k4/3P4/8/r2r4/8/8/3P4/4K3 b - - 0 1",
         "a5a1 a5a2 a5a3 a5a4 a5c5 a5b5 a5a6 a5a7 a5a8 "
         "d5d3 d5d4 d5h5 d5g5 d5f5 d5e5 d5c5 d5b5 d5d6 d5d2 d5d7 d8c8 d8e8 d8c7 d8e7 d8d7"},
    };
    for (const OrderCase& c : cases) {
        Board* b = c.unreachable ? setUpUnreachable(c.fen, 2) : setUp(c.fen);
        b->gen(0, true);
        EXPECT_EQ(listOf(*b, 0), split(c.moves)) << c.what;
        // Generation must leave the empty-squares board equal to the complement of the occupancy.
        EXPECT_EQ(b->emptySquares, ~b->occupied()) << c.what;
        // gen at ply 0 makes list 0 the current list.
        EXPECT_EQ(b->currentList, &b->moveStacks[0]);
    }
}

// Only the squares the king passes or lands on must be safe. So a rook on b8 leaves long castling
// allowed, while rooks on c8 or d8 forbid it.
TEST(Generation, CastlingNeedsRightsPathRookAndSafeSquares) {
    struct {
        const char* fen;
        bool shortOk, longOk;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", false, false},
        {"4k3/8/8/8/8/8/8/R3K3 w KQ - 0 1", false, true},     // no rook on h1
        {"4k3/8/8/8/8/8/8/4K2R w KQ - 0 1", true, false},     // no rook on a1
        {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},   // b1 attacked: long still allowed
        {"2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},  // c1 attacked
        {"3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},   // d1 attacked
        {"4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},   // f1 attacked
        {"4k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},  // g1 attacked
        {"4r1k1/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, false}, // in check
        {"4k3/8/8/8/8/8/8/RN2K1NR w KQ - 0 1", false, false}, // paths blocked
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", true, true},
        {"r3k2r/8/8/8/8/8/8/2R1K3 b kq - 0 1", true, false},
    };
    for (auto& c : cases) {
        Board* b = setUp(c.fen);
        b->gen(0, true);
        // Side 2 is White. The king then starts on 60 (e1), otherwise on 4 (e8), so short castling
        // lands on from+2 (62, g1) and long on from-2 (58, c1).
        bool white = b->side == 2;
        int from = white ? 60 : 4;
        bool gotShort = false, gotLong = false;
        for (int i = 0; i < b->moveStacks[0].count; ++i) {
            Move m = b->moveStacks[0].moves[i];
            if (!m.isCastleMove()) continue;
            // A high byte of 2 means no pawn, capture or promotion flag rides on a castle word.
            EXPECT_EQ(m.word >> 24, 2u) << c.fen;  // bit 25 alone
            EXPECT_EQ(m.from(), from);
            if (m.to() == from + 2) gotShort = true;
            if (m.to() == from - 2) gotLong = true;
        }
        EXPECT_EQ(gotShort, c.shortOk) << c.fen;
        EXPECT_EQ(gotLong, c.longOk) << c.fen;
    }
    // The king routine castles also when asked for quiet moves only, short first.
    Board* b = setUp("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    // The quiet-only call still appends both castlings after the king's ordinary moves, so they
    // are the last two entries.
    b->startList(1, true);
    b->genWhiteKingAttacks(1, false);
    std::vector<std::string> l = listOf(*b, 1);
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], "e1g1");
    EXPECT_EQ(l.back(), "e1c1");
}

// En passant is flagged as a pawn move and as en passant, but not as a capture. Its captured piece
// is still 1, the pawn.
TEST(Generation, MoveWordsCarryTheirFlags) {
    Board* b = setUp("4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1");
    b->gen(0, true);
    Move ep = boardtest::findIn(*b, 0, "f5e6");
    EXPECT_TRUE(ep.isEpCapture());
    EXPECT_TRUE(ep.isPawnMove());
    EXPECT_FALSE(ep.isCapture());
    EXPECT_EQ(ep.getCapturedPiece(), 1);
    b = setUp("3r3k/4P3/8/8/8/8/P7/K7 w - - 0 1");
    b->gen(0, true);
    Move cp = boardtest::findIn(*b, 0, "e7d8n");
    EXPECT_TRUE(cp.isCapture() && cp.isPromotion() && cp.isPawnMove());
    // The captured piece is 4, the d8 rook, the same code apply() gives a castling rook.
    EXPECT_EQ(cp.getCapturedPiece(), 4);
    Move pp = boardtest::findIn(*b, 0, "e7e8q");
    EXPECT_TRUE(pp.isPromotion() && !pp.isCapture());
    Move two = boardtest::findIn(*b, 0, "a2a4");
    EXPECT_TRUE(two.isPawn2Squares() && two.isPawnMove());
    // A double step's high byte is exactly 0x18, bits 27 and 28, and nothing more.
    EXPECT_EQ(two.word >> 24, 0x18u);
}

// Each capture routine appends only its own captures. Here the a5 rook has none, and d5 takes up
// the file first (d7), then down (d2).
TEST(Generation, CaptureRoutinesScanInTheirOwnOrder) {
    Board* b = setUp("3k4/3P4/8/r2r4/8/8/3P4/4K3 b - - 0 1");
    b->startList(2, true);
    b->genBlackFileRankCaps(2);
    EXPECT_EQ(listOf(*b, 2), split("d5d7 d5d2"));
    b = setUp("k7/4r3/8/8/8/3p4/4Q3/4K3 w - - 0 1");
    b->startList(2, true);
    b->genWhiteDiagonalCaps(2);
    b->genWhiteFileRankCaps(2);
    // On one list the diagonal routine's capture comes before the file-rank one, in call order.
    EXPECT_EQ(listOf(*b, 2), split("e2d3 e2e7"));
    // Meeting the king ends a routine; the moves before it stay.
    b = setUpUnreachable("4k3/8/8/8/8/8/8/R3R1K1", 2);
    b->startList(2, true);
    // The return value 0 marks the king capture. The ten moves e1f1 to e1e7 already written stay,
    // and the a1 rook, met after e1, adds nothing.
    EXPECT_EQ(b->genWhiteFileRankAttacks(2, true), 0);
    EXPECT_EQ(b->moveStacks[2].count, 10);
}

// The count below covers White's king, queens and a1 bishop only, so it is a lower bound. Any
// value past MOVESTACK_SIZE proves gen must cut the list.
TEST(Generation, CrowdedSetUpNeverWritesPastAList) {
    Board* b = setUpUnreachable("kQQQnQQQ/b3Q2q/Q6Q/Q6Q/Q2Q3b/Q6Q/Q6Q/BQQQQQQK", 2);
    int pseudoLegal = popCount(kingMoves[b->wKingSquare] & ~b->wPieces);
    for (int s = 0; s < 64; ++s) {
        if (b->wQueens & squareMask[s]) pseudoLegal += popCount((b->rankFileAttacks(s) | b->diagAttacks(s)) & ~b->wPieces);
        if (b->wBishops & squareMask[s]) pseudoLegal += popCount(b->diagAttacks(s) & ~b->wPieces);
    }
    ASSERT_GT(pseudoLegal, MOVESTACK_SIZE);
    // 12345 is a sentinel: if list 0 spilled into list 1, its count would change.
    b->moveStacks[1].count = 12345;
    b->gen(0, true);
    EXPECT_EQ(b->moveStacks[0].count, MOVESTACK_SIZE);
    EXPECT_EQ(b->moveStacks[1].count, 12345);
    // The board is reused by later tests, so the sentinel is cleared.
    b->moveStacks[1].count = 0;
}

// ---- check evasions ----

TEST(Evasions, ListsOfTheEdgeCases) {
    // Evasion cases reuse OrderCase; none is unreachable, so each goes through setUp.
    const OrderCase cases[] = {
        {"bishop and knight interpose", "k3r3/8/8/8/8/3B4/8/4K1N1 w - - 0 1", "e1f1 e1d1 e1f2 e1d2 d3e4 g1e2 d3e2"},
        {"Black mirrors every scan", "4k1n1/8/3b4/8/8/8/8/K3R3 b - - 0 1", "e8d8 e8f8 e8d7 e8f7 d6e5 g8e7 d6e7"},
        {"double check: king moves only", "k7/8/8/8/8/3n4/8/r3K3 w - - 0 1", "e1e2 e1d2"},
        {"knight check: no interposing", "k7/8/8/8/8/8/2n5/2R1K3 w - - 0 1", "e1f1 e1d1 e1f2 e1e2 e1d2 c1c2"},
        {"en passant of the checking pawn comes last", "k7/8/8/3pP3/4K3/8/8/8 w - d6 0 1",
         "e4f3 e4e3 e4d3 e4f4 e4d4 e4f5 e4d5 e5d6"},
        {"pinned pawn cannot take en passant", "k3r3/8/8/3pP3/4K3/8/8/8 w - d6 0 1",
         "e4f3 e4e3 e4d3 e4f4 e4d4 e4f5 e4d5"},
        {"promotions capture and interpose", "r6K/1P6/8/8/8/8/8/k7 w - - 0 1",
         "h8h7 h8g7 b7a8q b7a8r b7a8n b7a8b b7b8q b7b8r b7b8n b7b8b"},
        {"the king stays off the checking line", "k7/8/8/8/r3K3/8/8/8 w - - 0 1", "e4f3 e4e3 e4d3 e4f5 e4e5 e4d5"},
        {"pinned rook cannot take the checker", "k3r3/8/8/8/8/4Rn2/8/4K3 w - - 0 1", "e1f1 e1d1 e1f2 e1e2"},
        {"unpinned rook takes the checker", "k7/8/8/8/8/4Rn2/8/4K3 w - - 0 1", "e1f1 e1d1 e1f2 e1e2 e3f3"},
        {"pawn double step interposes", "k7/8/8/8/r6K/8/1P6/8 w - - 0 1", "h4h3 h4g3 h4h5 h4g5 b2b4"},
    };
    for (const OrderCase& c : cases) {
        Board* b = setUp(c.fen);
        // Evasions are only defined for a side in check, so a case that is not in check is
        // rejected first.
        ASSERT_TRUE(b->kingAttacked(b->side)) << c.what;
        b->genKingEvasions(0);
        EXPECT_EQ(listOf(*b, 0), split(c.moves)) << c.what;
        EXPECT_EQ(b->currentList, &b->moveStacks[0]);
    }
}

// Evasion words must carry the same flag bytes the full generator would give.
TEST(Evasions, WordsMatchTheGenerator) {
    Board* b = setUp("k7/8/8/3pP3/4K3/8/8/8 w - d6 0 1");
    b->genKingEvasions(0);
    Move ep = boardtest::findIn(*b, 0, "e5d6");
    // Like the generator's, the en-passant evasion has only MF_EP and MF_PAWN in its high byte.
    EXPECT_EQ(ep.word >> 24, (MF_EP | MF_PAWN) >> 24);
    EXPECT_EQ(ep.getCapturedPiece(), 1);
    Move kx = boardtest::findIn(*b, 0, "e4d5");
    EXPECT_TRUE(kx.isCapture());
    EXPECT_EQ(kx.getCapturedPiece(), 1);
    // Piece 6 is the king taking the d5 pawn, captured piece 1.
    EXPECT_EQ(kx.getPiece(), 6);
    // An evasion square that is not an en-passant square gives no en-passant move.
    b = setUp("k7/8/8/8/r6K/8/1P6/8 w - - 0 1");
    b->genKingEvasions(0);
    Move two = boardtest::findIn(*b, 0, "b2b4");
    EXPECT_TRUE(two.isPawn2Squares());
}

// With the kings touching, the side to move is in check from the enemy king. Neither the evasion
// list nor the full list may then hold a move whose captured piece is 6.
TEST(Evasions, NeverCaptureTheKing) {
    // Kings side by side: set-up refuses this, a side switch does not.
    for (const char* fen : {"8/8/8/8/8/8/4k3/4K3", "8/8/8/8/8/4r3/3k4/4K3"}) {
        Board* b = setUpUnreachable(fen, 2);
        b->genKingEvasions(0);
        for (int i = 0; i < b->moveStacks[0].count; ++i)
            EXPECT_NE(b->moveStacks[0].moves[i].getCapturedPiece(), 6) << fen;
        b->gen(0, true);
        for (int i = 0; i < b->moveStacks[0].count; ++i)
            EXPECT_NE(b->moveStacks[0].moves[i].getCapturedPiece(), 6) << fen;
    }
}

// ---- pinned men: which moves need the king test after a make ----

// Perft and the search test the king after a make only for the moves that
// mayExposeKing flags; out of check every other move must leave the king safe.
TEST(Legality, PinnedMenAndTheMovesThatNeedTheKingTest) {
    // pinned lists the squares pinnedMen should report, as blank-separated names; an empty string
    // means no pin.
    struct Case {
        const char* what;
        const char* fen;
        const char* pinned;  // squares, blank-separated
    };
    const Case cases[] = {
        {"a knight on the king's file", "4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", "e2"},
        {"a bishop on the king's diagonal", "6k1/8/8/b7/8/8/3B4/4K3 w - - 0 1", "d2"},
        {"Black: a knight on the king's rank", "k2n3Q/8/8/8/8/8/8/4K3 b - - 0 1", "d8"},
        {"two men between: neither", "4r1k1/8/8/8/4N3/8/4B3/4K3 w - - 0 1", ""},
        {"an enemy man between", "4r1k1/8/8/8/8/8/4n3/4K3 w - - 0 1", ""},
        {"a rook on a diagonal pins nothing", "6k1/8/8/r7/8/8/3B4/4K3 w - - 0 1", ""},
        {"a bishop on a file pins nothing", "4b1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", ""},
        {"pins on a file and a diagonal at once", "4r1k1/8/8/b7/8/8/3BN3/4K3 w - - 0 1", "d2 e2"},
    };
    for (const Case& c : cases) {
        Board* b = setUp(c.fen);
        uint64_t expected = 0;
        for (const std::string& s : split(c.pinned)) expected |= squareMask[sq(s)];
        // The pin set feeds mayExposeKing below, so a missed pin would let an unsafe move skip the
        // king test.
        const uint64_t pinned = b->pinnedMen(b->side);
        EXPECT_EQ(pinned, expected) << c.what;
        ASSERT_FALSE(b->kingAttacked(b->side)) << c.what;
        b->gen(0, true);
        for (int i = 0; i < b->moveStacks[0].count; ++i) {
            const Move m = b->moveStacks[0].moves[i];
            // Moves not flagged skip the test, so each of them must leave the king safe.
            if (Board::mayExposeKing(m, pinned)) continue;
            EXPECT_TRUE(b->leavesKingSafe(m)) << c.what << ": " << coord(m);
        }
    }
    // En passant is tested whatever the pins: here it empties the king's rank.
    Board* b = setUp("6k1/8/8/K2pP2r/8/8/8/8 w - d6 0 1");
    b->gen(0, true);
    const Move ep = boardtest::findIn(*b, 0, "e5d6");
    EXPECT_TRUE(Board::mayExposeKing(ep, b->pinnedMen(WHITE)));
    EXPECT_FALSE(b->leavesKingSafe(ep));
}

// ---- static exchange evaluation ----

TEST(Exchange, ValuesOfTheEdgeCases) {
    // The values follow 100 a pawn, 325 a knight, 500 a rook, 950 a queen and 10000 a king.
    // Example: the Black queen takes e4 (+100), d3 recaptures (-950), then the h1 bishop takes
    // back (+100), which gives -750.
    struct {
        const char* what;
        const char* fen;
        const char* move;
        int value;
    } cases[] = {
        {"pawn takes an undefended knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 325},
        {"pawn takes a knight a pawn defends", "4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 225},
        {"queen takes a pawn a pawn defends", "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -850},
        {"queen joins behind the rook", "4r1k1/8/8/4r3/8/8/4R3/4Q1K1 w - - 0 1", "e2e5", 500},
        {"queen promotion on a free square", "8/4P3/8/8/8/8/k7/6K1 w - - 0 1", "e7e8q", 850},
        {"knight promotion on a free square", "8/4P3/8/8/8/8/k7/6K1 w - - 0 1", "e7e8n", 225},
        {"king takes a defended knight", "4k3/8/8/8/8/2p5/3n4/4K3 w - - 0 1", "e1d2", 325 - 10000},
        {"rook behind the mover defends", "4k3/8/8/4n3/8/8/4R3/4r1K1 w - - 0 1", "e2e5", -175},
        {"nothing behind the mover", "4k3/8/8/4n3/8/8/4R3/6K1 w - - 0 1", "e2e5", 325},
        {"en passant: the capturing pawn is used once", "4r1k1/8/8/3Pp3/8/8/8/6K1 w - e6 0 1", "d5e6", 0},
        {"Black queen takes a defended pawn", "4k3/8/8/3q4/4P3/3P4/8/4K3 b - - 0 1", "d5e4", -850},
        {"a Black bishop behind joins the exchange", "4k3/8/8/3q4/4P3/3P4/8/4K2b b - - 0 1", "d5e4", -750},
    };
    for (auto& c : cases) {
        Board* b = setUp(c.fen);
        b->gen(0, true);
        Move m = boardtest::findIn(*b, 0, c.move);
        // see may lift men off the board while it swaps, but it must put every one back.
        uint64_t before = b->occupied();
        EXPECT_EQ(b->see(m), c.value) << c.what;
        EXPECT_EQ(b->occupied(), before);
    }
}

// The quiescence search skips the exchange of a capture whose victim is worth at
// least its capturer once that difference passes its tests: the exchange must
// never come out below the difference. Every capture of the perft positions and
// of the positions two plies on.
TEST(Exchange, NeverBelowVictimLessCapturer) {
    std::ifstream in(std::string(DRAL_TEST_DATA) + "/perft.tsv");
    ASSERT_TRUE(in.good());
    std::string line, last;
    std::getline(in, line);
    Board* b = Board::getHandle();
    int captures = 0;
    auto check = [&](int ply, const std::string& where) {
        // In check the quiescence search would see evasions, so those are the captures tested.
        if (b->kingAttacked(b->side)) b->genKingEvasions(ply);
        else b->gen(ply, true);
        const MoveStack& l = b->moveStacks[ply];
        for (int i = 0; i < l.count; ++i) {
            const Move m = l.moves[i];
            // Promotions are left out. En passant is kept even though isCapture is false for it.
            if (m.isPromotion() || !(m.isCapture() || m.isEpCapture())) continue;
            ++captures;
            // Example: a pawn taking a knight has floor 325-100=225, and a queen taking a pawn has
            // 100-950=-850. These are the exact values the edge cases above give for defended
            // victims.
            const int floor = pieceVal[m.getCapturedPiece()] - pieceVal[m.getPiece()];
            EXPECT_GE(b->see(m), floor) << where << " " << m.toString();
        }
    };
    while (std::getline(in, line)) {
        std::istringstream cols(line);
        std::string name, fen;
        std::getline(cols, name, '\t');
        std::getline(cols, fen, '\t');
        if (fen == last) continue;
        last = fen;
        ASSERT_TRUE(b->setupFEN(fen)) << name;
        // The position, then every position two plies on.
        std::function<void(int, int)> walk = [&](int ply, int left) {
            check(ply, name);
            if (left == 0) return;
            b->gen(ply + 1, true);
            const MoveStack& l = b->moveStacks[ply + 1];
            for (int i = 0; i < l.count; ++i) {
                b->makemove(l.moves[i]);
                // Pseudo-legal moves that leave the mover's king attacked are taken back without
                // being walked.
                if (b->positionLegal()) walk(ply + 2, left - 1);
                b->takebackmove();
            }
        };
        walk(0, 2);
    }
    // The lower bound makes sure enough captures were actually checked for the test to mean
    // something.
    EXPECT_GT(captures, 50000);
}

// d5 holds a Black pawn, so no capture there can gain more than 100; the bounds check that see
// returns a value in range.
TEST(Exchange, CrowdedSquareStaysInBounds) {
    // Every man that can reach d5 takes part; the swap list must hold them all.
    Board* b = setUpUnreachable("1k6/1q1r1r2/2NnN3/1QRpRQ2/2NnN3/1b1R1b2/3Q4/K7", 2);
    b->gen(0, true);
    for (int i = 0; i < b->moveStacks[0].count; ++i) {
        Move m = b->moveStacks[0].moves[i];
        if (m.to() != sq("d5")) continue;
        int v = b->see(m);
        EXPECT_LE(v, 100);
        EXPECT_GE(v, -10000);
    }
}

}  // namespace
