// The initial position, make and take back, repetition, material tests, attacks, pins and
// the move tests for stored moves.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "support/board_test_util.h"

using boardtest::findIn;
using boardtest::setUp;
using boardtest::sq;
using boardtest::startPosition;

namespace {

// Plays a coordinate move from the full list; fails when it is not there.
Move play(Board* b, const std::string& text) {
    b->gen(0, true);
    Move m = findIn(*b, 0, text);
    b->makemove(m);
    return m;
}

TEST(InitialPosition, FieldsStatsAndKeys) {
    Board* b = Board::getHandle();
    const std::string out = dral_test::captureOf([&] { b->initialize(); });
    EXPECT_NE(out.find("Loading start position ... OK.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Clearing Hash ... OK.\n"), std::string::npos);
    EXPECT_NE(out.find("Clearing PHash ... OK.\n"), std::string::npos);
    boardtest::expectStartState(*b);
    EXPECT_EQ(b->z1, 0x649C3A27u);
    EXPECT_EQ(b->z2, 0x7ECE36E2u);
    EXPECT_EQ(b->zp1, 0x23F896CBu);
    EXPECT_EQ(b->zp2, 0x817AD7D9u);
    const PositionStats& s = b->stats;
    EXPECT_EQ(s.nWhitePieces, 16);
    EXPECT_EQ(s.bBlackPieces, 16);
    const int counts[] = {0, 8, 2, 2, 2, 1};
    for (int p = 1; p <= 5; ++p) {
        EXPECT_EQ(s.count(2, p), counts[p]);
        EXPECT_EQ(s.count(1, p), counts[p]);
    }
    EXPECT_EQ(s.nWhitePawns, 8);
    EXPECT_EQ(s.bBlackQueens, 1);
    EXPECT_EQ(s.materialBalance, 0);
    EXPECT_EQ(s.wSignature, 31);
    EXPECT_EQ(s.bSignature, 31);
    ByteBoard bb;
    b->initByteBoardFromBitBoards(bb);
    EXPECT_EQ(b->z1, b->tt->z1_value(bb.piece, bb.color));
    EXPECT_EQ(b->zp2, b->ptt->zp2_value(bb.piece, bb.color));
    EXPECT_EQ(bb.getPiece(sq("d1")), 5);
    EXPECT_EQ(bb.getColor(sq("d8")), 1);
    EXPECT_EQ(b->get_z1_hash(), b->z1);
    EXPECT_EQ(b->getTT(), b->tt);
}

TEST(InitialPosition, PositionDataLeavesKeysAndKings) {
    Board* b = setUp("4k3/8/8/8/8/8/8/R3K2R b K - 5 20");
    uint32_t z1 = b->z1, zp1 = b->zp1;
    dral_test::captureOf([&] { b->initPositionData(); });
    EXPECT_EQ(b->z1, z1);
    EXPECT_EQ(b->zp1, zp1);
    EXPECT_EQ(b->wKingSquare, sq("e1"));
    EXPECT_EQ(b->side, 2);
    EXPECT_EQ(b->castle, 15);
    EXPECT_EQ(b->plyCount, 0);
}

TEST(InitialPosition, ByteBoardWithoutKingKeepsKingSquares) {
    Board* b = startPosition();
    ByteBoard bb;
    bb.set(sq("a2"), 2, 1);
    b->initBitBoardsFromByteBoard(bb);
    b->initStatsFromBitboards();
    EXPECT_EQ(b->wKingSquare, 60);
    EXPECT_EQ(b->stats.nWhitePieces, 2);  // the king is assumed
    EXPECT_EQ(b->stats.bBlackPieces, 1);
    startPosition();
}

TEST(Material, RemisAndScore) {
    struct {
        const char* fen;
        bool remis;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},   {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", true},
        {"4kn2/8/8/8/8/8/8/4K3 w - - 0 1", true},  {"4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/3BKN2 w - - 0 1", false}, {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},
        {"4kb2/8/8/8/8/8/8/4KB2 w - - 0 1", false}, {"3nkn2/8/8/8/8/8/8/4K3 w - - 0 1", true},
    };
    for (auto& c : cases) EXPECT_EQ(setUp(c.fen)->materialRemis(), c.remis) << c.fen;
    EXPECT_EQ(setUp("4k3/8/8/8/8/8/8/3QK3 w - - 0 1")->getMatScore(), 950);
    EXPECT_EQ(setUp("4k3/8/8/8/8/8/8/3QK3 b - - 0 1")->getMatScore(), -950);
}

// ---- make and take back ----

TEST(MakeMove, CountersAfterPawnAndKnightMoves) {
    Board* b = startPosition();
    play(b, "e2e4");
    EXPECT_EQ(b->ep, sq("e3"));
    EXPECT_EQ(b->fifty, 0);
    EXPECT_EQ(b->irreversibleCount, 1);
    EXPECT_EQ(b->castle, 15);
    EXPECT_EQ(b->side, 1);
    EXPECT_EQ(b->history.z1Keys[0], 0x649C3A27u);
    b->takebackmove();
    play(b, "g1f3");
    EXPECT_EQ(b->ep, 0);
    EXPECT_EQ(b->fifty, 1);
    EXPECT_EQ(b->irreversibleCount, 0);
    b->takebackmove();
    EXPECT_EQ(b->z1, 0x649C3A27u);
    EXPECT_EQ(b->plyCount, 0);
}

TEST(MakeMove, CastlingMovesTheRookAndComesBack) {
    Board* b = setUp("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const uint64_t rooks = b->wRooks, r90 = b->wPiec90C, r45 = b->wPiec45C, r45a = b->wPiec45AC;
    const uint32_t z1 = b->z1, z2 = b->z2;
    play(b, "e1g1");
    EXPECT_TRUE(b->wRooks & squareMask[sq("f1")]);
    EXPECT_FALSE(b->wRooks & squareMask[sq("h1")]);
    EXPECT_TRUE(b->wPiec90C & mask90[sq("f1")]);
    EXPECT_TRUE(b->wPiec45C & mask45C[sq("f1")]);
    EXPECT_TRUE(b->wPiec45AC & mask45AC[sq("f1")]);
    EXPECT_EQ(b->wCastled, 1);
    EXPECT_EQ(b->castle, 12);
    EXPECT_EQ(b->wKingSquare, sq("g1"));
    b->takebackmove();
    EXPECT_EQ(b->wRooks, rooks);
    EXPECT_EQ(b->wPiec90C, r90);
    EXPECT_EQ(b->wPiec45C, r45);
    EXPECT_EQ(b->wPiec45AC, r45a);
    EXPECT_EQ(b->wCastled, 0);
    EXPECT_EQ(b->castle, 15);
    EXPECT_EQ(b->wKingSquare, sq("e1"));
    EXPECT_EQ(b->z1, z1);
    EXPECT_EQ(b->z2, z2);
    play(b, "e1c1");
    EXPECT_TRUE(b->wRooks & squareMask[sq("d1")]);
    EXPECT_EQ(b->castle, 12);
    b->takebackmove();
}

TEST(MakeMove, CornerMovesClearCastleBits) {
    struct {
        const char* fen;
        const char* move;
        int castle;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a2", 13},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h2", 14},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1e2", 12},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", 5},   // takes the a8 rook too
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "h8h1", 10},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8d8", 3},
    };
    for (auto& c : cases) {
        Board* b = setUp(c.fen);
        play(b, c.move);
        EXPECT_EQ(b->castle, c.castle) << c.move;
        b->takebackmove();
        EXPECT_EQ(b->castle, 15);
    }
}

TEST(MakeMove, EnPassantPromotionAndLastPawn) {
    Board* b = setUp("4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1");
    uint32_t zp1 = b->zp1;
    play(b, "d5e6");
    EXPECT_FALSE(b->bPawns);
    EXPECT_FALSE(b->occupied() & squareMask[sq("e5")]);
    EXPECT_NE(b->zp1, zp1);
    EXPECT_EQ(b->fifty, 0);
    EXPECT_EQ(b->stats.bSignature, 0);  // the last Black pawn
    EXPECT_EQ(b->stats.bBlackPieces, 1);
    EXPECT_EQ(b->stats.materialBalance, 100);
    b->takebackmove();
    EXPECT_EQ(b->stats.bSignature, 1);
    EXPECT_EQ(b->zp1, zp1);

    b = setUp("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    int balance = b->stats.materialBalance;
    play(b, "b7b8n");
    EXPECT_EQ(b->stats.nWhitePawns, 0);
    EXPECT_EQ(b->stats.nWhiteKnights, 1);
    EXPECT_EQ(b->stats.nWhitePieces, 2);
    EXPECT_EQ(b->stats.materialBalance, balance + 225);
    EXPECT_EQ(b->stats.wSignature, 2);
    EXPECT_EQ(b->zp1, 0u);
    EXPECT_EQ(b->zp2, 0u);
    EXPECT_TRUE(b->wKnights & squareMask[sq("b8")]);
    b->takebackmove();
    EXPECT_EQ(b->stats.wSignature, 1);
    EXPECT_EQ(b->stats.nWhiteKnights, 0);
    EXPECT_TRUE(b->wPawns & squareMask[sq("b7")]);

    b = setUp("4k3/8/8/8/8/8/3p4/7K b - - 0 1");
    play(b, "d2d1q");
    EXPECT_EQ(b->stats.materialBalance, -950);
    EXPECT_EQ(b->stats.bSignature, 16);
    b->takebackmove();
    EXPECT_EQ(b->stats.materialBalance, -100);
}

TEST(MakeMove, NullMoveTouchesOnlyZ1SideAndCounters) {
    Board* b = setUp("4k3/8/8/3Pp3/8/8/8/4K3 w - e6 7 1");
    uint32_t z1 = b->z1, z2 = b->z2;
    b->makemove(Move(0));
    EXPECT_EQ(b->z1, z1 ^ 0xCCAFFECCu);
    EXPECT_EQ(b->z2, z2);
    EXPECT_EQ(b->side, 1);
    EXPECT_EQ(b->ep, 0);
    EXPECT_EQ(b->fifty, 8);
    b->takebackmove();
    EXPECT_EQ(b->z1, z1);
    EXPECT_EQ(b->ep, sq("e6"));
    EXPECT_EQ(b->fifty, 7);
    EXPECT_EQ(b->side, 2);
}

TEST(MakeMove, LargeCountersComeBackWhole) {
    Board* b = startPosition();
    b->fifty = 300;
    b->irreversibleCount = 260;
    play(b, "g1f3");
    EXPECT_EQ(b->fifty, 301);
    b->takebackmove();
    EXPECT_EQ(b->fifty, 300);
    EXPECT_EQ(b->irreversibleCount, 260);
    startPosition();
}

TEST(Repetition, CountsEarlierPositionsInTheFiftyMoveWindow) {
    Board* b = startPosition();
    EXPECT_EQ(b->repititions(), 0);
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) play(b, m);
    EXPECT_EQ(b->repititions(), 1);
    EXPECT_EQ(b->history.z1Keys[0], b->z1);
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) play(b, m);
    EXPECT_EQ(b->repititions(), 2);
    play(b, "e2e4");  // fifty back to 0
    EXPECT_EQ(b->repititions(), 0);
    startPosition();
}

TEST(SafeMove, PlaysOnlyListedLegalMoves) {
    Board* b = setUp("4k3/8/8/8/8/8/4r3/R3K3 w Q - 0 1");
    b->gen(0, true);
    Move take = findIn(*b, 0, "e1e2");
    const uint32_t z1 = b->z1;
    EXPECT_TRUE(b->makeSaveMove(take));
    EXPECT_EQ(b->plyCount, 1);
    b->takebackmove();
    EXPECT_EQ(b->z1, z1);
    // In check: castling is not in the list, so it is refused.
    EXPECT_FALSE(b->makeSaveMove(castleMove(WHITE, false)));
    // A word that differs in any bit is refused.
    Move altered = take;
    altered.setCapturedPiece(3);
    EXPECT_FALSE(b->makeSaveMove(altered));
    EXPECT_FALSE(b->makeSaveMove(Move(0)));
    // A listed move that leaves the king attacked is taken back.
    b = setUp("4k3/8/8/8/8/8/3r4/R3K3 w - - 0 1");
    b->gen(0, true);
    Move bad = findIn(*b, 0, "e1e2");
    const uint32_t z = b->z1;
    EXPECT_FALSE(b->makeSaveMove(bad));
    EXPECT_EQ(b->plyCount, 0);
    EXPECT_EQ(b->side, 2);
    EXPECT_EQ(b->z1, z);
}

TEST(SafeMove, SwitchSideRegeneratesTheList) {
    Board* b = startPosition();
    uint32_t z1 = b->z1;
    b->switchSide();
    EXPECT_EQ(b->side, 1);
    EXPECT_EQ(b->z1, z1);
    EXPECT_EQ(b->moveStacks[0].count, 20);
    EXPECT_EQ(b->moveStacks[0].moves[0].getPiece(), 2);
    EXPECT_LT(b->moveStacks[0].moves[0].from(), 8);
    b->switchSide();
    EXPECT_EQ(b->side, 2);
}

// ---- attacks, pins and stored-move tests ----

TEST(Attacks, SquaresKingsAndLegality) {
    Board* b = setUp("k7/8/8/3p4/4K3/3P4/8/8 w - - 0 1");
    EXPECT_TRUE(b->isAttacked(sq("e4"), 1));
    EXPECT_TRUE(b->isAttacked(sq("e4"), 0));  // any colour but 2 is Black
    EXPECT_TRUE(b->kingAttacked(2));
    EXPECT_TRUE(b->isAttacked(sq("e4"), 2));  // the d3 pawn
    b = setUp("k7/8/8/4p3/4K3/8/8/8 w - - 0 1");
    EXPECT_FALSE(b->kingAttacked(2));
    b = setUp("k7/8/8/5p2/4K3/8/8/8 w - - 0 1");
    EXPECT_TRUE(b->kingAttacked(2));
    b = setUp("k3r3/8/8/8/8/8/4N3/4K3 w - - 0 1");
    play(b, "e2c3");
    EXPECT_FALSE(b->positionLegal());
    b->takebackmove();
    play(b, "e1d1");
    EXPECT_TRUE(b->positionLegal());
    b->takebackmove();
    EXPECT_EQ(b->getWhitePieceFromBBs(sq("e2")), 2);
    EXPECT_EQ(b->getBlackPieceFromBBs(sq("e8")), 4);
    EXPECT_EQ(b->getBlackPieceFromBBs(sq("a8")), 6);
    EXPECT_EQ(b->getWhitePieceFromBBs(sq("a8")), 0);
    int c, p;
    b->getPieceFromBBs(sq("e8"), c, p);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(p, 4);
    b->getPieceFromBBs(sq("d4"), c, p);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(p, 0);
}

TEST(Attacks, Pins) {
    Board* b = setUp("k3r3/8/8/8/8/4N3/8/4K3 w - - 0 1");
    EXPECT_EQ(b->pinnedByBlackPiece(sq("e3"), sq("e1")), 2);
    EXPECT_EQ(b->pinnedToWhiteKing(sq("e3")), 2);
    b = setUp("k3r3/8/8/8/8/4N3/4P3/4K3 w - - 0 1");
    EXPECT_EQ(b->pinnedByBlackPiece(sq("e3"), sq("e1")), 0);
    b = setUp("k7/8/8/8/1b6/8/3P4/4K3 w - - 0 1");
    EXPECT_EQ(b->pinnedToWhiteKing(sq("d2")), 4);
    b = setUp("4k3/8/2n5/8/B7/8/8/4K3 b - - 0 1");
    EXPECT_EQ(b->pinnedToBlackKing(sq("c6")), 3);
    b = setUp("r3n2K/8/8/8/8/8/8/k7 w - - 0 1");
    EXPECT_EQ(b->pinnedByBlackPiece(sq("e8"), sq("h8")), 1);  // the man on the square is not examined
    EXPECT_EQ(b->pinnedByWhitePiece(sq("a8"), sq("h8")), 0);
}

TEST(Attacks, StoredMovesAreRetested) {
    Board* start = startPosition();
    const Move e2e4 = Move::build(sq("e2"), sq("e4"), PAWN, MF_PAWN | MF_PAWN2);
    EXPECT_TRUE(start->whiteMoveLegal(e2e4));
    const Move whiteShort = castleMove(WHITE, true);
    struct {
        const char* fen;
        Move m;
        bool white;
        bool ok;
    } cases[] = {
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", e2e4, true, false},
        {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", e2e4, true, false},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", whiteShort, true, true},
        {"4k3/8/8/8/8/8/8/4KR2 w K - 0 1", whiteShort, true, false},
        {"4k3/8/8/8/8/8/8/4K2R w Q - 0 1", whiteShort, true, false},
        {"4kr2/8/8/8/8/8/8/4K2R w K - 0 1", whiteShort, true, false},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", castleMove(BLACK, false), false, true},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - d6 0 1", epCaptureMove(sq("d5"), sq("e6")), true, false},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", epCaptureMove(sq("d5"), sq("e6")), true, true},
        {"4k3/8/8/8/8/2P5/8/B3K3 w - - 0 1", Move(sq("a1"), sq("d4"), BISHOP, 0), true, false},
        {"4k3/8/8/8/8/8/8/B3K3 w - - 0 1", Move(sq("a1"), sq("d4"), BISHOP, 0), true, true},
        {"4k3/8/8/8/8/8/8/B3K3 w - - 0 1", Move(sq("a1"), sq("a4"), BISHOP, 0), true, false},
        {"4k3/8/8/8/3n4/8/8/B3K3 w - - 0 1", captureMove(sq("a1"), sq("d4"), BISHOP, ROOK), true, false},
        {"4k3/8/8/8/3r4/8/8/B3K3 w - - 0 1", captureMove(sq("a1"), sq("d4"), BISHOP, ROOK), true, true},
        {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", Move(sq("b1"), sq("h8"), KNIGHT, 0), true, true},  // no geometry for knights
        {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", Move(sq("c1"), sq("d3"), KNIGHT, 0), true, false},
        {"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", Move::build(sq("e7"), sq("e5"), PAWN, MF_PAWN | MF_PAWN2), false, true},
        {"4k3/4p3/4N3/8/8/8/8/4K3 b - - 0 1", Move::build(sq("e7"), sq("e5"), PAWN, MF_PAWN | MF_PAWN2), false, false},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", Move(static_cast<int>(0x00FF0000u | 200u)), true, false},
    };
    for (auto& c : cases) {
        Board* b = setUp(c.fen);
        bool got = c.white ? b->whiteMoveLegal(c.m) : b->blackMoveLegal(c.m);
        EXPECT_EQ(got, c.ok) << c.fen;
    }
    Board* b = setUp("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    b->emptySquares = 0;
    EXPECT_FALSE(b->whiteMoveLegal(Move(0)));
    EXPECT_EQ(b->emptySquares, 0u);  // no piece found: left alone
    EXPECT_FALSE(b->whiteMoveLegal(Move(sq("e1"), sq("e1"), KING, 0)));  // to holds a piece
    EXPECT_EQ(b->emptySquares, ~b->occupied());
}

// A colour that is neither would read past every table by colour; the Debug build stops it.
TEST(ColourIndexDeathTest, OnlyTheTwoColoursHaveAnIndex) {
    EXPECT_EQ(colourIndex(WHITE), 0);
    EXPECT_EQ(colourIndex(BLACK), 1);
    const int notAColour[] = {EMPTY, WHITE + 1};
    for (int c : notAColour) EXPECT_DEBUG_DEATH(colourIndex(c), "colour == WHITE") << c;
}

}  // namespace
