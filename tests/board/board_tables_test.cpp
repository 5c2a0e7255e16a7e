// Geometry tables, bit scans, the move word, move lists and the history table.
#include <gtest/gtest.h>
#include <cstdlib>

#include "board/board.h"
#include "support/board_test_util.h"

using boardtest::sq;

namespace {

uint64_t squares(std::initializer_list<const char*> names) {
    uint64_t b = 0;
    for (const char* n : names) b |= 1ULL << sq(n);
    return b;
}

class Tables : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Board::getHandle(); }  // builds the tables once
};

TEST_F(Tables, RotationsAndDiagonalPacking) {
    EXPECT_EQ(rotate90[sq("a8")], 7);
    EXPECT_EQ(rotate90[sq("h8")], 63);
    EXPECT_EQ(rotate90[sq("a1")], 0);
    EXPECT_EQ(rotate90[sq("h1")], 56);
    EXPECT_EQ(rotate45C[sq("h8")], 0);
    EXPECT_EQ(rotate45C[sq("g8")], 1);
    EXPECT_EQ(rotate45C[sq("h7")], 2);
    EXPECT_EQ(rotate45C[sq("a8")], 28);
    EXPECT_EQ(rotate45C[sq("h1")], 35);
    EXPECT_EQ(rotate45C[sq("a1")], 63);
    EXPECT_EQ(rotate45AC[sq("a8")], 0);
    EXPECT_EQ(rotate45AC[sq("a7")], 1);
    EXPECT_EQ(rotate45AC[sq("b8")], 2);
    EXPECT_EQ(rotate45AC[sq("a1")], 28);
    EXPECT_EQ(rotate45AC[sq("h8")], 35);
    EXPECT_EQ(rotate45AC[sq("h1")], 63);
    // Each map is a permutation of the 64 bits.
    uint64_t seen90 = 0, seen45 = 0, seen45a = 0;
    for (int s = 0; s < 64; ++s) {
        seen90 |= 1ULL << rotate90[s];
        seen45 |= 1ULL << rotate45C[s];
        seen45a |= 1ULL << rotate45AC[s];
    }
    EXPECT_EQ(seen90, ~0ULL);
    EXPECT_EQ(seen45, ~0ULL);
    EXPECT_EQ(seen45a, ~0ULL);
    const int starts[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10};
    for (int r = 0; r < 11; ++r) EXPECT_EQ(diagStart[r], starts[r]) << r;
    EXPECT_EQ(diagStart[63], 63);
    EXPECT_EQ(diagStart[61], 61);
    EXPECT_EQ(diagMask[0], 1);
    EXPECT_EQ(diagMask[28], 255);
    EXPECT_EQ(diagMask[35], 255);
    EXPECT_EQ(diagMask[62], 3);
    EXPECT_EQ(diagMask[63], 1);
}

TEST_F(Tables, SliderLookups) {
    const int e4 = sq("e4");
    EXPECT_EQ(rankAttacks[e4][0], rowMask[ROW(e4)] & ~squareMask[e4]);
    int occ = 1 << 3 | 1 << 6;  // d4, g4
    EXPECT_EQ(rankAttacks[e4][occ], squares({"d4", "f4", "g4"}));
    EXPECT_EQ(rankMobility[e4][occ], 1);
    EXPECT_EQ(fileAttacks[e4][1 << 7 | 1 << 0], squares({"e5", "e6", "e7", "e8", "e3", "e2", "e1"}));
    EXPECT_EQ(diagA8H1Attacks[sq("a8")][0], squares({"b7", "c6", "d5", "e4", "f3", "g2", "h1"}));
    EXPECT_EQ(diagH8A1Attacks[sq("a8")][0], 0u);
    // The lookups agree with a ray walk through the Board's own occupancy.
    Board* b = boardtest::setUp("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const uint64_t all = b->occupied();
    for (int s = 0; s < 64; ++s) {
        uint64_t rook = 0, bishop = 0;
        const int dirs[8][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
        for (int d = 0; d < 8; ++d) {
            int r = ROW(s), f = COL(s);
            for (;;) {
                r += dirs[d][0];
                f += dirs[d][1];
                if (r < 0 || r > 7 || f < 0 || f > 7) break;
                (d < 4 ? rook : bishop) |= 1ULL << (r * 8 + f);
                if (all & (1ULL << (r * 8 + f))) break;
            }
        }
        ASSERT_EQ(b->rankFileAttacks(s), rook) << s;
        ASSERT_EQ(b->diagAttacks(s), bishop) << s;
    }
}

// One rank forward and one file aside, never wrapped round an edge.
TEST_F(Tables, PawnAttacksOnEverySquare) {
    for (int s = 0; s < 64; ++s)
        for (int t = 0; t < 64; ++t) {
            const bool aside = std::abs(COL(t) - COL(s)) == 1;
            EXPECT_EQ((whitePawnAttacks[s] & squareMask[t]) != 0, aside && ROW(t) == ROW(s) - 1) << s << " " << t;
            EXPECT_EQ((blackPawnAttacks[s] & squareMask[t]) != 0, aside && ROW(t) == ROW(s) + 1) << s << " " << t;
        }
}

TEST_F(Tables, PawnKnightKingAndLines) {
    EXPECT_EQ(whitePawnAttacks[sq("a2")], squares({"b3"}));
    EXPECT_EQ(whitePawnAttacks[sq("h8")], 0u);
    EXPECT_EQ(blackPawnAttacks[sq("h7")], squares({"g6"}));
    EXPECT_EQ(blackPawnAttacks[sq("a1")], 0u);
    EXPECT_EQ(knightMoves[sq("a8")], squares({"b6", "c7"}));
    EXPECT_EQ(kingMoves[sq("h1")], squares({"g1", "g2", "h2"}));
    EXPECT_EQ(direction[sq("e4")][sq("e8")], 2);
    EXPECT_EQ(direction[sq("a1")][sq("h1")], 1);
    EXPECT_EQ(direction[sq("a8")][sq("h1")], 4);
    EXPECT_EQ(direction[sq("h8")][sq("a1")], 3);
    EXPECT_EQ(direction[sq("a1")][sq("b3")], 0);
    EXPECT_EQ(direction[sq("h8")][sq("a6")], 4);  // arithmetic, not geometry
    EXPECT_EQ(direction[sq("a8")][sq("g7")], 3);
    EXPECT_EQ(betweenSquares[sq("a8")][sq("g7")], squares({"h8"}));
    EXPECT_EQ(betweenSquares[sq("e1")][sq("e8")], squares({"e2", "e3", "e4", "e5", "e6", "e7"}));
    EXPECT_EQ(betweenSquares[sq("e8")][sq("e1")], betweenSquares[sq("e1")][sq("e8")]);
    EXPECT_EQ(betweenSquares[sq("e4")][sq("e5")], 0u);
    EXPECT_EQ(distance[sq("a1")][sq("h8")], 7);
    EXPECT_EQ(bishopLines[sq("a8")], diagA8H1Attacks[sq("a8")][0] | squareMask[sq("a8")]);
    EXPECT_EQ(rookLines[sq("a8")], rowMask[0] | fileMask[0]);
}

TEST_F(Tables, FixedMasks) {
    EXPECT_EQ(wShortCastlePath, squares({"f1", "g1"}));
    EXPECT_EQ(wLongCastlePath, squares({"b1", "c1", "d1"}));
    EXPECT_EQ(bShortCastlePath, squares({"f8", "g8"}));
    EXPECT_EQ(bLongCastlePath, squares({"b8", "c8", "d8"}));
    EXPECT_TRUE(lightSquares & squareMask[sq("a8")]);
    EXPECT_TRUE(lightSquares & squareMask[sq("h1")]);
    EXPECT_FALSE(lightSquares & squareMask[sq("a1")]);
    EXPECT_EQ(notFileA, 0xFEFEFEFEFEFEFEFEULL);
    EXPECT_EQ(notFileH, 0x7F7F7F7F7F7F7F7FULL);
    EXPECT_EQ(cornerA1, squares({"a1", "b1", "a2", "b2"}));
    EXPECT_EQ(cornerH8, squares({"g8", "h8", "g7", "h7"}));
    EXPECT_EQ(whitePassedMask[sq("a8")], 0u);
    EXPECT_EQ(blackPassedMask[sq("a1")], 0u);
    uint64_t e4Passed = 0;
    for (int r = 0; r < 4; ++r)
        for (int f = 3; f <= 5; ++f) e4Passed |= 1ULL << (r * 8 + f);
    EXPECT_EQ(whitePassedMask[sq("e4")], e4Passed);
    EXPECT_EQ(castleMask[sq("e1")], 12);
    EXPECT_EQ(castleMask[sq("a8")], 7);
}

TEST_F(Tables, BitScans) {
    EXPECT_EQ(msb(0), 64);
    EXPECT_EQ(lsb(0), 64);
    EXPECT_EQ(lsb(1ULL << 63), 63);
    EXPECT_EQ(msb(1ULL | 1ULL << 40), 40);
    EXPECT_EQ(popCount(0), 0);
    EXPECT_EQ(popCount(~0ULL), 64);
    EXPECT_EQ(popCount(0x8000000000000001ULL), 2);
    EXPECT_EQ(GET_RANK(squares({"a4", "h4"}), sq("e4")), 0x81);
    EXPECT_EQ(COL(63), 7);
    EXPECT_EQ(ROW(63), 7);
    EXPECT_EQ(ROW(0), 0);
    EXPECT_EQ(XSIDE(2), 1);
    EXPECT_EQ(XSIDE(1), 2);
}

// ---- move word, lists, history ----

Move promotion(int code) {  // e7-e8 with promotion code 0..3
    return Move(static_cast<int>(Move(sq("e7"), sq("e8"), 1, 0x30).word | static_cast<uint32_t>(code) << 22));
}

TEST(MoveWord, FieldsAndFlags) {
    Move castle(60, 58, 6, 2);
    EXPECT_EQ(castle.word, 0x02063A3Cu);
    EXPECT_EQ(Move(60, 62, 6, 2).word, 0x02063E3Cu);
    EXPECT_EQ(Move(4, 6, 6, 2).word, 0x02060604u);
    EXPECT_EQ(Move(4, 2, 6, 2).word, 0x02060204u);
    Move m(sq("e2"), sq("e4"), 1, 0x18);
    EXPECT_EQ(m.from(), sq("e2"));
    EXPECT_EQ(m.to(), sq("e4"));
    EXPECT_EQ(m.getPiece(), 1);
    EXPECT_TRUE(m.isPawn2Squares());
    EXPECT_EQ(m.isPawnMove(), MF_PAWN);  // the bit itself
    EXPECT_FALSE(m.isCapture());
    m.setCapturedPiece(5);
    EXPECT_EQ(m.getCapturedPiece(), 5);
    EXPECT_EQ(m.to(), sq("e4"));
    m.setTo(sq("e3"));
    m.setFrom(sq("d2"));
    EXPECT_EQ(m.from(), sq("d2"));
    EXPECT_EQ(m.to(), sq("e3"));
    m.setSpecial(0x01);
    EXPECT_EQ(m.word >> 24, 1u);
    EXPECT_EQ(m.getCapturedPiece(), 5);
    EXPECT_EQ(promotion(3).getPromPiece(), 5);
    EXPECT_EQ(promotion(0).getPromPiece(), 2);
    Move n(1234);
    EXPECT_EQ(n.nullmove().word, 0u);
    // The generators' builders against the layout.
    EXPECT_EQ(captureMove(sq("d4"), sq("e5"), KNIGHT, ROOK).word, 0x01221C23u);
    EXPECT_EQ(epCaptureMove(sq("d5"), sq("e6")).word, 0x1409141Bu);
    EXPECT_EQ(castleMove(WHITE, false).word, 0x02063A3Cu);
    EXPECT_EQ(castleMove(BLACK, true).word, 0x02060604u);
    EXPECT_EQ(Move::build(sq("e2"), sq("e4"), PAWN, MF_PAWN | MF_PAWN2).word, 0x18012434u);
    EXPECT_EQ(m.getSpecial(), 1u);
}

TEST(MoveWord, EqualityIsOneSided) {
    Move plain(sq("e7"), sq("e8"), 1, 0x10);
    EXPECT_FALSE(promotion(3) == promotion(0));
    EXPECT_FALSE(promotion(0) == promotion(3));
    EXPECT_TRUE(plain == promotion(3));
    EXPECT_TRUE(plain == promotion(0));
    EXPECT_FALSE(promotion(3) == plain);  // plain carries code 0: a knight
    EXPECT_TRUE(promotion(0) == plain);
    // Pieces, captured pieces and other flags take no part.
    Move a(sq("d4"), sq("e5"), 2, 0x01), c(sq("d4"), sq("e5"), 5, 0x00);
    c.setCapturedPiece(3);
    EXPECT_TRUE(a == c);
    EXPECT_TRUE(Move(0x1F3F0000).isEmpty());
    EXPECT_FALSE(Move(static_cast<int>(MF_PROM | 1u << 22)).isEmpty());
    EXPECT_TRUE(Move(static_cast<int>(MF_PROM)).isEmpty());
}

TEST(MoveLists, PushPromAndKillers) {
    MoveStack l;
    EXPECT_EQ(l.size(), 0);
    Move p = promotion(0);
    l.pushProm(p);
    ASSERT_EQ(l.count, 4);
    EXPECT_EQ(l.moves[0].getPromPiece(), 5);
    EXPECT_EQ(l.moves[1].getPromPiece(), 4);
    EXPECT_EQ(l.moves[2].getPromPiece(), 2);
    EXPECT_EQ(l.moves[3].getPromPiece(), 3);
    EXPECT_EQ(p.getPromPiece(), 3);

    Move q1(sq("g1"), sq("f3"), 2, 0), q2(sq("b1"), sq("c3"), 2, 0), q3(sq("e2"), sq("e4"), 1, 0x18);
    Move cap(sq("d4"), sq("e5"), 1, 0x11);
    l.killer1 = l.killer2 = Move(0);
    l.addKiller(q1);
    l.addKiller(q2);
    EXPECT_EQ(l.killer1.word, q2.word);
    EXPECT_EQ(l.killer2.word, q1.word);
    l.addKiller(cap);  // captures never become killers
    EXPECT_EQ(l.killer1.word, q2.word);
    l.addKiller(q2);  // killer1 again: nothing
    EXPECT_EQ(l.killer2.word, q1.word);
    l.addKiller(q1);  // killer2: the slots exchange
    EXPECT_EQ(l.killer1.word, q1.word);
    EXPECT_EQ(l.killer2.word, q2.word);
    l.addKiller(q3);
    EXPECT_EQ(l.killer1.word, q3.word);
    EXPECT_EQ(l.killer2.word, q1.word);
    EXPECT_EQ(l.findKiller(q3), 1);
    EXPECT_EQ(l.findKiller(q1), 2);
    EXPECT_EQ(l.findKiller(q2), 0);
    l.killer2 = q3;
    EXPECT_EQ(l.findKiller(q3), 1);
}

TEST(MoveLists, PushStopsAtCapacity) {
    MoveStack l;
    for (int i = 0; i < MOVESTACK_SIZE + 10; ++i) l.push(Move(sq("a2"), sq("a3"), 1, 0x10));
    EXPECT_EQ(l.count, MOVESTACK_SIZE);
    MoveStack copy;
    copy = l;
    EXPECT_EQ(copy.count, MOVESTACK_SIZE);
    EXPECT_EQ(copy.moves[MOVESTACK_SIZE - 1].word, l.moves[0].word);
}

TEST(MoveLists, FindMoveAndMoveInList) {
    MoveStack l;
    EXPECT_EQ(findMove(l, sq("e7"), sq("e8"), 5).word, 0u);
    Move quiet(sq("g1"), sq("f3"), 2, 0);
    l.push(quiet);
    Move p = promotion(0);
    l.pushProm(p);
    struct {
        int promPiece;
        int expected;
    } cases[] = {{5, 5}, {2, 2}, {3, 3}, {4, 4}, {0, 4}};
    for (auto& c : cases) EXPECT_EQ(findMove(l, sq("e7"), sq("e8"), c.promPiece).getPromPiece(), c.expected);
    EXPECT_EQ(findMove(l, sq("g1"), sq("f3"), 5).word, quiet.word);  // ignored for a non-promotion
    EXPECT_EQ(findMove(l, sq("g1"), sq("h3"), 0).word, 0u);
    std::vector<Move> v = {Move(sq("a2"), sq("a3"), 1, 0x10), quiet};
    EXPECT_TRUE(moveInList(Move(sq("g1"), sq("f3"), 0, 0), v));
    EXPECT_FALSE(moveInList(Move(sq("g1"), sq("h3"), 2, 0), v));
}

TEST(MoveLists, HistoryCounters) {
    HistHeuristic h;
    EXPECT_EQ(h.counter[2356], 0);
    h.add(Move(sq("e2"), sq("e4"), 1, 0x18), 9);
    h.add(Move(sq("e2"), sq("e4"), 4, 0), 1);  // a Black rook on the same squares shares it
    EXPECT_EQ(h.counter[2356], 10);
    // Long searches halve the table instead of overflowing.
    for (int i = 0; i < 5; ++i) h.add(Move(sq("a2"), sq("a3"), 1, 0x10), 1 << 29);
    for (int c : h.counter) {
        EXPECT_GT(c, -1);
        EXPECT_LE(c, 1 << 30);
    }
    h.reset();
    EXPECT_EQ(h.counter[2356], 0);
}

}  // namespace
