/*
 * Tests move text on boards set up from FEN: the coordinate strings of Move, writing with toSAN,
 * reading with sanToMove and its result codes, a round trip of every legal move, and the masks of
 * findMoves. Each case sets up its position with dral_test::setUp and generates the ply-0 list in
 * moveStacks[0], which listMove and findMoves search. Squares are numbered from a8 as 0 to h1 as
 * 63.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "board/board.h"
#include "support/board_test_util.h"

namespace {

using boardtest::sq;

// The Board set up from fen, with the moves of ply 0 generated.
Board* setUpWithMoves(const std::string& fen) {
    Board* b = dral_test::setUp(fen);
    b->gen(0, true);
    return b;
}

// The generated move from -> to (with promotion piece, 0 = not a promotion).
Move listMove(Board* b, const char* from, const char* to, int prom = 0) {
    const MoveStack& l = b->moveStacks[0];
    for (int i = 0; i < l.count; ++i) {
        const Move& m = l.moves[i];
        // A non-promotion matches whatever prom is passed. A promotion must also carry the
        // requested piece, which picks one of the four moves sharing from and to.
        if (m.from() == sq(from) && m.to() == sq(to) && (!m.isPromotion() || m.getPromPiece() == prom))
            return m;
    }
    // Returning a zero move after the failure lets the case go on and fail on its own checks.
    ADD_FAILURE() << "no move " << from << to;
    return Move(0);
}

const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* kKnights = "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1";
const char* kRooks = "4k3/8/8/R7/8/8/8/R3K3 w - - 0 1";
const char* kQueens = "8/k7/8/8/4Q2Q/8/8/K6Q w - - 0 1";
const char* kPinned = "5r1k/8/8/8/8/1N3N2/8/5K2 w - - 0 1";  // the f3 knight is pinned
const char* kPromote = "8/4P3/8/8/k7/8/8/4K3 w - - 0 1";
const char* kCastle = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";

TEST(MoveText, CoordinateNotation) {
    EXPECT_EQ(Move::build(sq("e2"), sq("e4"), PAWN, MF_PAWN | MF_PAWN2).toString(), "e2e4");
    Move prom = Move::build(sq("b7"), sq("a8"), PAWN, MF_PAWN | MF_PROM);
    // Indexed by piece code, so codes 2 to 5 print n, b, r and q.
    const char* letters[] = {"", "", "n", "b", "r", "q"};
    for (int p = 2; p <= 5; ++p) {
        prom.setPromPiece(p);
        EXPECT_EQ(prom.toString(), std::string("b7a8") + letters[p]);
    }
    // A zero word has both squares at 0, which is a8.
    EXPECT_EQ(Move(0).toString(), "a8a8");
    // Squares past 63 (a damaged word) print by their low six bits, still two board squares.
    Move damaged(0);
    damaged.setFrom(200);
    damaged.setTo(100);
    // Only the low six bits count: 200 & 63 is 8, which is a7, and 100 & 63 is 36, which is e4.
    EXPECT_EQ(damaged.toString(), "a7e4");
    std::ostringstream os;
    os.width(6);
    os << castleMove(WHITE, true);
    EXPECT_EQ(os.str(), "  e1g1");  // one item: the width applies to the whole move
}

TEST(MoveText, ToSanCases) {
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        int prom;
        const char* san;
    };
    const Case cases[] = {
        {kStart, "g1", "f3", 0, "Nf3"},
        {kStart, "e2", "e4", 0, "e4"},
        {kKnights, "b1", "d2", 0, "Nbd2"},
        {kKnights, "f3", "d2", 0, "Nfd2"},
        {kRooks, "a1", "a3", 0, "R1a3"},
        {kRooks, "a5", "a3", 0, "R5a3"},
        {kQueens, "h4", "e1", 0, "Qh4e1"},
        {kQueens, "h1", "e1", 0, "Q1e1"},
        {kQueens, "e4", "e1", 0, "Qee1"},
        {kPinned, "b3", "d2", 0, "Nd2"},
        {kPinned, "f3", "d2", 0, "ILLEGAL (CHECKED)"},
        {kPromote, "e7", "e8", 5, "e8=Q+"},
        {kPromote, "e7", "e8", 2, "e8=N"},
        {kCastle, "e1", "g1", 0, "O-O"},
        {kCastle, "e1", "c1", 0, "O-O-O"},
        {kCastle, "a1", "a8", 0, "Rxa8+"},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1", "a8", 0, "Ra8#"},
        {"6k1/8/8/8/8/8/8/R5K1 w - - 0 1", "a1", "a8", 0, "Ra8+"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "d6", 0, "exd6"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", 0, "exd5"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 b - - 0 1", "d5", "e4", 0, "dxe4"},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8", "c8", 0, "O-O-O"},
    };
    // Queens on h4, e4 and h1 all reach e1. h4 shares its file with h1 and its rank with e4, so it
    // needs both. h1 is told apart by its rank and e4 by its file. The pinned f3 knight takes no
    // part in disambiguation. e8=Q checks the a4 king along the diagonal, while e8=N does not.
    for (const Case& c : cases) {
        Board* b = setUpWithMoves(c.fen);
        uint32_t z1 = b->z1;
        Move m = listMove(b, c.from, c.to, c.prom);
        EXPECT_EQ(toSAN(m, b), c.san) << c.fen << " " << c.from << c.to;
        // toSAN must leave the position key as it found it.
        EXPECT_EQ(b->z1, z1);
    }
}

TEST(MoveText, ToSanSpecialTexts) {
    Board* b = setUpWithMoves(kStart);
    // A zero move gets its own text rather than a square pair.
    EXPECT_EQ(toSAN(Move(0), b), "null");
    // A bishop that no bishop of the list can bring to d3.
    EXPECT_EQ(toSAN(Move(sq("f1"), sq("d3"), BISHOP, 0), b), "ILLEGAL");
}

TEST(MoveText, SanToMoveReads) {
    struct Case {
        const char* fen;
        const char* san;
        const char* from;
        const char* to;
        int prom;
    };
    const Case cases[] = {
        {kStart, "Nf3", "g1", "f3", 0},
        {kStart, "Nf3!?", "g1", "f3", 0},
        {kStart, "Nf3??", "g1", "f3", 0},
        {kStart, "Pe4", "e2", "e4", 0},
        {kStart, "e4", "e2", "e4", 0},
        {kStart, "Nxf3", "g1", "f3", 0},  // the 'x' is not checked against a capture
        {kCastle, "O-O+", "e1", "g1", 0},
        {kCastle, "O-O-O#", "e1", "c1", 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O", "e8", "g8", 0},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "exd5", "e4", "d5", 0},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "ed5", "e4", "d5", 0},
        {kPromote, "e8=Q+", "e7", "e8", 5},
        {kPromote, "e8=N", "e7", "e8", 2},
        {kKnights, "Nbd2", "b1", "d2", 0},
        {kKnights, "N1d2", "b1", "d2", 0},
        {kKnights, "Nb1d2", "b1", "d2", 0},
        {kKnights, "Nfd2!", "f3", "d2", 0},
        {kQueens, "Qh4xe1", "h4", "e1", 0},
        {kPinned, "Nd2", "b3", "d2", 0},  // the pinned knight is no candidate
    };
    for (const Case& c : cases) {
        Board* b = setUpWithMoves(c.fen);
        int code = -1;
        Move m = sanToMove(c.san, code, b);
        EXPECT_EQ(code, SAN_FOUND) << c.fen << " " << c.san;
        EXPECT_EQ(m.from(), sq(c.from)) << c.san;
        EXPECT_EQ(m.to(), sq(c.to)) << c.san;
        if (c.prom) {
            EXPECT_TRUE(m.isPromotion()) << c.san;
            EXPECT_EQ(m.getPromPiece(), c.prom) << c.san;
        }
    }
}

TEST(MoveText, SanToMoveErrors) {
    struct Case {
        const char* fen;
        const char* san;
        int code;
    };
    const Case cases[] = {
        {kCastle, "0-0", SAN_SYNTAX_ERROR},   {kPromote, "e8Q", SAN_SYNTAX_ERROR}, {kStart, "nf3", SAN_SYNTAX_ERROR},
        {kStart, "Nd9", SAN_SYNTAX_ERROR},    {kStart, "Nf3!+", SAN_SYNTAX_ERROR}, {kStart, "Nzd2", SAN_SYNTAX_ERROR},
        {kStart, "N", SAN_SYNTAX_ERROR},      {kStart, "", SAN_SYNTAX_ERROR},      {kStart, "Nf", SAN_SYNTAX_ERROR},
        {kStart, "O-", SAN_SYNTAX_ERROR},     {kStart, "Ngg1f3", SAN_SYNTAX_ERROR}, {kPromote, "e8=", SAN_SYNTAX_ERROR},
        {kPromote, "=Q", SAN_SYNTAX_ERROR},   {kStart, "Nf3!!!", SAN_SYNTAX_ERROR},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "Nf3", SAN_NO_SUCH_MOVE},
        {kStart, "Nd2", SAN_NO_SUCH_MOVE},    // d2 holds a White pawn
        {kStart, "Ke2", SAN_NO_SUCH_MOVE},
        {kPinned, "Nfd2", SAN_NO_SUCH_MOVE},  // the only knight named is pinned
        {kKnights, "Nd2", SAN_AMBIGUOUS},
        {kPromote, "e8", SAN_AMBIGUOUS},  // all four promotions match
    };
    // Syntax errors include castling written with zeros, a promotion without "=", a lower-case
    // piece letter, rank 9, a check mark after an annotation, and three annotation marks. A text
    // that no generated move matches gives SAN_NO_SUCH_MOVE, and one that several match gives
    // SAN_AMBIGUOUS.
    for (const Case& c : cases) {
        Board* b = setUpWithMoves(c.fen);
        uint32_t z1 = b->z1;
        int code = -1;
        sanToMove(c.san, code, b);
        EXPECT_EQ(code, c.code) << c.fen << " \"" << c.san << '"';
        // Reading, like writing, must leave the position key unchanged.
        EXPECT_EQ(b->z1, z1);
    }
}

// Every legal move of a few busy positions survives the trip to SAN and back.
TEST(MoveText, SanRoundTrip) {
    const char* fens[] = {
        kStart,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "k7/8/8/8/8/8/1Q3Q2/1Q3QK1 w - - 0 1",
    };
    for (const char* fen : fens) {
        Board* b = setUpWithMoves(fen);
        MoveStack list;
        // The list is copied, so the loop walks a fixed list whatever the calls below do to
        // moveStacks[0].
        list = b->moveStacks[0];
        for (int i = 0; i < list.count; ++i) {
            const Move& m = list.moves[i];
            // Pseudo-legal moves are tried and taken back. Those that leave the mover's king in
            // check are skipped, since toSAN writes such a move as ILLEGAL (CHECKED).
            b->makemove(m);
            bool legal = b->positionLegal();
            b->takebackmove();
            if (!legal) continue;
            std::string san = toSAN(m, b);
            int code = -1;
            Move back = sanToMove(san, code, b);
            EXPECT_EQ(code, SAN_FOUND) << fen << " " << m.toString() << " " << san;
            // The whole word must match, so the flags and the promotion piece must survive the
            // trip too.
            EXPECT_EQ(back.word, m.word) << fen << " " << m.toString() << " " << san;
        }
    }
}

TEST(MoveText, FindMovesMasks) {
    Board* b = setUpWithMoves(kQueens);
    const MoveStack& l = b->moveStacks[0];
    // With both flags off the origin is not compared, so all three queens reaching e1 count. The
    // flags compare the origin's file, its rank, or both.
    EXPECT_EQ(findMoves(l, 0, sq("e1"), 0, false, false).size(), 3u);
    EXPECT_EQ(findMoves(l, sq("h1"), sq("e1"), 0, true, false).size(), 2u);  // file h
    EXPECT_EQ(findMoves(l, sq("a4"), sq("e1"), 0, false, true).size(), 2u);  // rank 4
    EXPECT_EQ(findMoves(l, sq("h4"), sq("e1"), 0, true, true).size(), 1u);
    EXPECT_EQ(findMoves(l, 0, sq("e1"), 2, false, false).size(), 3u);  // no promotion: field 0 matches 2
    EXPECT_EQ(findMoves(l, 0, sq("e1"), 5, false, false).size(), 0u);
}

}  // namespace
