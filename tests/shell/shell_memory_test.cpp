// Memory that runs out inside a command: the command fails with "Out of memory"
// and the game goes on from a whole position. This binary's operator new fails on
// purpose from a chosen allocation on, and every allocation of a command is tried.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <streambuf>
#include <string>
#include <vector>

#include "board/board.h"
#include "search/hash.h"
#include "search/search.h"
#include "shell/console.h"
#include "shell/controller.h"
#include "shell/options.h"
#include "support/dral_run.h"
#include "support/test_controller.h"

namespace {

long allocationsLeft = -1;  // before the next one fails; -1: none fails

}  // namespace

void* operator new(std::size_t n) {
    if (allocationsLeft == 0) throw std::bad_alloc();
    if (allocationsLeft > 0) --allocationsLeft;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using dral_test::controller;

// Output dropped without a byte of memory (a string stream would need some).
class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
};

class Quiet {
public:
    Quiet() : old(std::cout.rdbuf(&sink)) {}
    ~Quiet() { std::cout.rdbuf(old); }

private:
    Discard sink;
    std::streambuf* old;
};

// Lets `allowed` allocations through, then fails every one until disarmed.
class Exhaust {
public:
    explicit Exhaust(long allowed) { allocationsLeft = allowed; }
    ~Exhaust() { allocationsLeft = -1; }
};

struct Position {
    int plyCount, side, castle, ep;
    uint32_t z1, z2;
    bool operator==(const Position& o) const {
        return plyCount == o.plyCount && side == o.side && castle == o.castle && ep == o.ep && z1 == o.z1 &&
               z2 == o.z2;
    }
};

Position positionOf(const Board* b) {
    return {b->plyCount, b->side, b->castle, b->ep, b->get_z1_hash(), b->get_z2_hash()};
}

std::vector<uint32_t> rootMoves(const Board* b) {
    std::vector<uint32_t> words;
    for (int i = 0; i < b->moveStacks[0].count; ++i) words.push_back(b->moveStacks[0].moves[i].word);
    std::sort(words.begin(), words.end());
    return words;
}

// The Board is a whole position: its keys are those of its men, and its ply-0
// list is the one generated for it.
void expectWholePosition(Board* b, const std::string& where) {
    uint8_t piece[64], colour[64];
    for (int sq = 0; sq < 64; ++sq) {
        int c, p;
        b->getPieceFromBBs(sq, c, p);
        colour[sq] = static_cast<uint8_t>(c);
        piece[sq] = static_cast<uint8_t>(p);
    }
    EXPECT_EQ(b->get_z1_hash(), b->getTT()->z1_value(piece, colour)) << where;
    EXPECT_EQ(b->get_z2_hash(), b->getTT()->z2_value(piece, colour)) << where;
    const std::vector<uint32_t> kept = rootMoves(b);
    b->gen(0, true);
    EXPECT_EQ(kept, rootMoves(b)) << where;
}

class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        c = controller();
        options = GlobalGameOptions::getHandle();
        savedPgn = options->pgnDirectory;
        savedBook = options->bookDirectory;
        savedMode = options->xboardMode;
        savedPost = options->post;
        tout.setLogging(false);
        Quiet quiet;
        c->processCommand("new");
    }
    void TearDown() override {
        Quiet quiet;
        c->useBook = false;
        options->pgnDirectory = savedPgn;
        options->bookDirectory = savedBook;
        options->xboardMode = savedMode;
        options->post = savedPost;
        c->processCommand("new");
    }

    // Runs the line with the memory running out after 0, 1, 2, ... allocations,
    // until it needs no more than it gets; check sees each failure's aftermath.
    template <typename Check>
    int failEveryAllocation(const std::string& line, Check check) {
        int failures = 0;
        for (long allowed = 0;; ++allowed) {
            const Position before = positionOf(c->board);
            bool failed = false;
            {
                Quiet quiet;
                Exhaust exhaust(allowed);
                try {
                    c->processCommand(line);
                } catch (const BadCmdException& e) {
                    failed = true;
                    EXPECT_EQ(e.code, NO_MEMORY) << line << " after " << allowed;
                    EXPECT_STREQ(e.what(), "Out of memory") << line << " after " << allowed;
                }
            }
            if (!failed) return failures;
            ++failures;
            check(before, line + " after " + std::to_string(allowed));
            if (failures > 100000) return failures;
        }
    }

    Controller* c = nullptr;
    GlobalGameOptions* options = nullptr;
    std::string savedPgn, savedBook;
    int savedMode = 0;
    bool savedPost = true;
};

TEST_F(MemoryTest, TheSearchGivesBackTheRootWhateverAllocationFails) {
    // The thinking lines walk the principal variation with its moves made and
    // spell them in SAN, which allocates. Quiet protocol mode prints nothing but
    // walks all the same; the search is of a fixed depth, so every run is alike.
    Quiet quiet;
    std::string fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    ASSERT_TRUE(c->board->setupFEN(fen));
    c->board->gen(0, true);
    options->xboardMode = 1;
    options->post = false;
    const Position root = positionOf(c->board);
    int failures = 0;
    for (long allowed = 0;; ++allowed) {
        bool failed = false;
        {
            Exhaust exhaust(allowed);
            int depth = 0, solve = 0;
            try {
                c->search->think(100000000, &depth, false, 4, nullptr, &solve, false);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
        EXPECT_TRUE(positionOf(c->board) == root) << "after " << allowed;
        if (!failed) break;
        ++failures;
        ASSERT_LT(failures, 100000);
    }
    EXPECT_GT(failures, 0);
}

TEST_F(MemoryTest, CommandsFailAloneAndLeaveAWholePosition) {
    // Reading a PGN game or building a book plays moves on the Board and allocates
    // between them: a failure leaves some position, but a whole one with its list.
    options->pgnDirectory = std::string(DRAL_TEST_DATA) + "/";
    options->bookDirectory = dral_test::makeScratchDir(dral_test::testName()) + "/";
    for (const char* line : {"PGN wcc_first10.pgn", "createbook book_win.pgn m.bin 8", "sb 8/8/8/4k3/8/8/4P3/4K3 w - - 0 1"}) {
        const int failures = failEveryAllocation(line, [&](const Position&, const std::string& where) {
            expectWholePosition(c->board, where);
        });
        EXPECT_GT(failures, 0) << line;
    }
}

TEST_F(MemoryTest, ABookMoveIsPlayedWholeOrNotAtAll) {
    // The book draw makes each root move to look it up: no allocation may fail
    // while one is made, or a failed "s" would leave the game a move further.
    options->pgnDirectory = std::string(DRAL_TEST_DATA) + "/";
    options->bookDirectory = dral_test::makeScratchDir(dral_test::testName()) + "/";
    {
        Quiet quiet;
        c->processCommand("createbook wcc_first10.pgn b.bin 10");
        c->processCommand("loadbook b.bin");
        c->processCommand("new");
    }
    ASSERT_TRUE(c->useBook);
    const int failures = failEveryAllocation("s", [&](const Position& before, const std::string& where) {
        EXPECT_TRUE(positionOf(c->board) == before) << where;
        expectWholePosition(c->board, where);
    });
    EXPECT_GT(failures, 0);
    EXPECT_EQ(c->board->plyCount, 1);  // the run that got its memory played a book move
}

}  // namespace
