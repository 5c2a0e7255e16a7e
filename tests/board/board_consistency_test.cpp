// Walks the perft.tsv trees and checks, after every make and every take back, that the
// incrementally kept keys, bitboards (rotated ones too) and statistics equal the ones
// computed from scratch on an independent square-by-square board; and that in check the
// evasion list is exactly the set of legal pseudo-legal moves. Then that the check of the
// Debug and sanitizer builds stops the program on a value broken behind make's back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_check.h"
#include "support/position.h"
#include "support/squares.h"

namespace {

struct Mailbox {
    uint8_t color[64];
    uint8_t piece[64];
};

Mailbox fromBoard(const Board& b) {
    Mailbox mb;
    for (int sq = 0; sq < 64; ++sq) {
        int c, p;
        b.getPieceFromBBs(sq, c, p);
        mb.color[sq] = static_cast<uint8_t>(c);
        mb.piece[sq] = static_cast<uint8_t>(p);
    }
    return mb;
}

// The move applied the plain way, to compare against.
Mailbox apply(Mailbox mb, const Move& m, int us) {
    int from = m.from(), to = m.to();
    int piece = mb.piece[from];
    mb.piece[from] = mb.color[from] = 0;
    if (m.isEpCapture()) {
        int c = us == 2 ? to + 8 : to - 8;
        mb.piece[c] = mb.color[c] = 0;
    }
    mb.piece[to] = static_cast<uint8_t>(m.isPromotion() ? m.getPromPiece() : piece);
    mb.color[to] = static_cast<uint8_t>(us);
    if (m.isCastleMove()) {
        int rf = (to & 7) == 6 ? to + 1 : to - 2, rt = (to & 7) == 6 ? to - 1 : to + 1;
        mb.piece[rt] = 4;
        mb.color[rt] = static_cast<uint8_t>(us);
        mb.piece[rf] = mb.color[rf] = 0;
    }
    return mb;
}

struct Snapshot {
    int side, ep, wk, bk, fifty, castle, plyCount, irr;
    uint8_t wc, bc;
    uint32_t z1, z2, zp1, zp2;
    uint64_t boards[20];
    int stats[19];
    bool operator==(const Snapshot& o) const {
        return side == o.side && ep == o.ep && wk == o.wk && bk == o.bk && fifty == o.fifty && castle == o.castle &&
               plyCount == o.plyCount && irr == o.irr && wc == o.wc && bc == o.bc && z1 == o.z1 && z2 == o.z2 &&
               zp1 == o.zp1 && zp2 == o.zp2 && std::memcmp(boards, o.boards, sizeof boards) == 0 &&
               std::memcmp(stats, o.stats, sizeof stats) == 0;
    }
};

Snapshot snap(const Board& b) {
    Snapshot s;
    s.side = b.side; s.ep = b.ep; s.wk = b.wKingSquare; s.bk = b.bKingSquare; s.fifty = b.fifty;
    s.castle = b.castle; s.plyCount = b.plyCount; s.irr = b.irreversibleCount; s.wc = b.wCastled; s.bc = b.bCastled;
    s.z1 = b.z1; s.z2 = b.z2; s.zp1 = b.zp1; s.zp2 = b.zp2;
    const BitBoard* bb[20] = {&b.wPieces, &b.bPieces, &b.wPiec90C, &b.bPiec90C, &b.wPiec45C, &b.bPiec45C,
                              &b.wPiec45AC, &b.bPiec45AC, &b.wPawns, &b.bPawns, &b.wRooks, &b.bRooks,
                              &b.wQueens, &b.bQueens, &b.wBishops, &b.bBishops, &b.wKnights, &b.bKnights,
                              &b.wKing, &b.bKing};
    for (int i = 0; i < 20; ++i) s.boards[i] = *bb[i];
    std::memcpy(s.stats, b.stats.slot, sizeof s.stats);
    return s;
}

// Everything the board keeps incrementally, recomputed from the mailbox: its piece
// boards here, the rest by the rule the Debug build checks make and take back with.
::testing::AssertionResult matchesScratch(const Board& b, const Mailbox& mb) {
    uint64_t men[2][KING + 1] = {};
    for (int sq = 0; sq < 64; ++sq)
        if (mb.color[sq]) men[colourIndex(mb.color[sq])][mb.piece[sq]] |= 1ULL << sq;
    for (int colour : {WHITE, BLACK})
        for (int p = PAWN; p <= KING; ++p)
            if (b.pieces(colour, p) != men[colourIndex(colour)][p])
                return ::testing::AssertionFailure() << (colour == WHITE ? "White" : "Black") << " board of piece " << p;
    const std::string fault = placementMismatch(b, placementFacts(men));
    if (!fault.empty()) return ::testing::AssertionFailure() << fault;
    return ::testing::AssertionSuccess();
}

struct Walker {
    Board* b;
    uint64_t checked = 0;
    bool failed = false;
    std::string path;

    void fail(const std::string& what) {
        if (!failed) ADD_FAILURE() << what << " after " << path;
        failed = true;
    }

    // In check: the evasions must be the legal moves of the full list, word for word.
    void compareEvasions(int ply) {
        std::vector<uint32_t> ev, legal;
        for (int i = 0; i < b->moveStacks[ply].count; ++i) ev.push_back(b->moveStacks[ply].moves[i].word);
        int scratch = MAX_PLY - 1 - ply;
        b->gen(scratch, true);
        for (int i = 0; i < b->moveStacks[scratch].count; ++i) {
            Move m = b->moveStacks[scratch].moves[i];
            b->makemove(m);
            if (b->positionLegal()) legal.push_back(m.word);
            b->takebackmove();
        }
        std::sort(ev.begin(), ev.end());
        std::sort(legal.begin(), legal.end());
        if (ev != legal) fail("evasions differ from the legal moves");
    }

    void walk(const Mailbox& mb, int depth, int ply) {
        if (failed || depth == 0) return;
        const int us = b->side;
        const bool inCheck = b->kingAttacked(us);
        if (inCheck) {
            b->genKingEvasions(ply);
            compareEvasions(ply);
        } else {
            b->gen(ply, true);
        }
        const int n = b->moveStacks[ply].count;
        for (int i = 0; i < n && !failed; ++i) {
            const Move m = b->moveStacks[ply].moves[i];
            const Snapshot before = snap(*b);
            const Mailbox after = apply(mb, m, us);
            std::string saved = path;
            path += " " + dral_test::coord(m);
            b->makemove(m);
            ::testing::AssertionResult r = matchesScratch(*b, after);
            if (!r) fail(std::string("after make: ") + r.message());
            ++checked;
            if (inCheck || b->positionLegal()) walk(after, depth - 1, ply + 1);
            b->takebackmove();
            if (!(snap(*b) == before)) fail("take back did not restore the position");
            r = matchesScratch(*b, mb);
            if (!r) fail(std::string("after take back: ") + r.message());
            path = saved;
        }
    }
};

TEST(IncrementalState, MatchesScratchOverThePerftTrees) {
    // The deepest depth of each position whose tree stays within the budget.
    const uint64_t budget = 60000;
    std::map<std::string, std::pair<std::string, int>> positions;
    std::ifstream in(std::string(DRAL_TEST_DATA) + "/perft.tsv");
    ASSERT_TRUE(in.good());
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream cols(line);
        std::string name, fen, depth, nodes;
        std::getline(cols, name, '\t');
        std::getline(cols, fen, '\t');
        std::getline(cols, depth, '\t');
        std::getline(cols, nodes, '\t');
        if (std::stoull(nodes) > budget) continue;
        auto& e = positions[name];
        e.first = fen;
        e.second = std::max(e.second, std::stoi(depth));
    }
    ASSERT_GE(positions.size(), 20u);
    Board* b = Board::getHandle();
    for (auto& [name, entry] : positions) {
        std::string fen = entry.first;
        ASSERT_TRUE(b->setupFEN(fen)) << name;
        Walker w{b, 0, false, ""};
        w.path = name + ":";
        Mailbox mb = fromBoard(*b);
        ASSERT_TRUE(matchesScratch(*b, mb)) << name;
        w.walk(mb, entry.second, 0);
        EXPECT_FALSE(w.failed) << name;
        EXPECT_GT(w.checked, 0u) << name;
    }
}

// A value broken behind make's back, as a wrong XOR in make would leave it (take back
// undoes such an XOR, so only a check right after the move sees it): where the build
// checks, the next make or take back stops the program, naming the value and the
// position.
TEST(PositionCheckDeathTest, ABrokenValueStopsTheNextMakeOrTakeBack) {
#ifndef DRAL_CHECK_BOARD
    GTEST_SKIP() << "this build does not check the position";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const std::string afterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    struct Case {
        const char* what;
        void (*breakIt)(Board&);
        bool beforeTakeBack;  // else before the make
        std::string message;
    } cases[] = {
        {"z1", [](Board& b) { b.z1 ^= 1; }, false, "after make: z1 differs from scratch; position " + afterE4},
        {"zp2", [](Board& b) { b.zp2 ^= 1u << 31; }, true, "after take back: zp2 differs from scratch; position " + start},
        {"a rotated occupancy", [](Board& b) { b.occupied45C(WHITE) ^= 1; }, false,
         "after make: White's 45C occupancy differs from scratch"},
        {"a count", [](Board& b) { --b.stats.count(BLACK, KNIGHT); }, true, "after take back: Black's count of n differs"},
        {"two men on a square", [](Board& b) { b.pieces(WHITE, KNIGHT) |= squareMask[dral_test::sq("d2")]; }, false,
         "after make: two men on one square"},
    };
    for (const Case& c : cases) {
        Board* b = dral_test::startPosition();
        b->gen(0, true);
        const Move* e4 = nullptr;
        for (int i = 0; i < b->moveStacks[0].count; ++i)
            if (dral_test::coord(b->moveStacks[0].moves[i]) == "e2e4") e4 = &b->moveStacks[0].moves[i];
        ASSERT_NE(e4, nullptr);
        const Move m = *e4;
        EXPECT_DEATH(
            {
                if (c.beforeTakeBack) b->makemove(m);
                c.breakIt(*b);
                if (c.beforeTakeBack) b->takebackmove();
                else b->makemove(m);
            },
            "board check " + c.message)
            << c.what;
    }
#endif
}

}  // namespace
