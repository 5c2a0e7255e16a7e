// The search on the global Board: results of whole searches, the stop test's
// interval adaptation, the move picker's order and the thinking-line text.
#include "support/capture.h"
#include <algorithm>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "board/board.h"
#include "search/incmovgen.h"
#include "search/search.h"
#include "shell/basic_stuff.h"
#include "shell/console.h"
#include "shell/options.h"
#include "support/position.h"
#include "support/squares.h"

namespace {

using CoutCapture = dral_test::CaptureOut;
using dral_test::sq;

class SearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoutCapture quiet;
        board = Board::getHandle();
        search = new Search(board);
        options = GlobalGameOptions::getHandle();
    }
    static void TearDownTestSuite() {
        delete search;
        search = nullptr;
    }
    void SetUp() override {
        savedMode = options->xboardMode;
        savedPost = options->post;
        // Console mode, logging off: thinking lines go to std::cout only.
        options->xboardMode = 0;
        tout.setLogging(false);
        search->setOptExtensions(true);
        search->setOptNullmoves(true);
        search->setOptEFPruning(true);
    }
    void TearDown() override {
        options->xboardMode = savedMode;
        options->post = savedPost;
    }
    // State for calling a node routine directly, outside think().
    static void prepareNodeCall() {
        search->stopped = false;
        search->nodes = 1;  // keeps the stop test away
        search->qnodes = 0;
        search->pollMask = 0x3ffff;
        search->timeLimit = 1e9;
        search->iterDepth = 5;
        search->plyLimit = 500;
    }

    void setFen(const std::string& fen) {
        dral_test::setUp(fen);
        board->gen(0, true);
    }
    // The generated word of a move given as "e2e4" in the current position.
    Move mv(const std::string& text) {
        board->gen(0, true);
        Move m = findMove(board->moveStacks[0], sq(text.substr(0, 2)), sq(text.substr(2, 2)),
                          text.size() > 4 ? 5 : 0);
        EXPECT_FALSE(m.isEmpty()) << text;
        return m;
    }
    bool isLegal(const Move& m) {
        if (!board->makeSaveMove(m)) return false;
        board->takebackmove();
        return true;
    }
    // A fixed-depth search with nothing printed.
    int quietThink(int depth, int* depthOut = nullptr, int timeMs = 100000000) {
        options->xboardMode = 1;
        options->post = false;
        int d = 0, solve = 0;
        const int score = search->think(timeMs, &d, false, depth, nullptr, &solve, false);
        options->xboardMode = 0;
        if (depthOut) *depthOut = d;
        return score;
    }

    static Board* board;
    static Search* search;
    static GlobalGameOptions* options;
    int savedMode = 0;
    bool savedPost = true;
};

Board* SearchTest::board = nullptr;
Search* SearchTest::search = nullptr;
GlobalGameOptions* SearchTest::options = nullptr;

// ---- whole searches ----

TEST_F(SearchTest, ResultsOfWholeSearches) {
    struct Case {
        const char* what;
        const char* fen;
        int score;
        const char* best;  // "" = no move
        int depth;
    };
    const Case cases[] = {
        // Mate in one is seen at iteration 1 and ends the search at iteration 2.
        {"mate in one", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 99999, "a1a8", 2},
        // Three plies to mate: iteration 3 does not stop (3 is not below 3), iteration 4 does.
        {"mate in two", "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 99997, "", 4},
        // No legal move: every iteration runs and returns at once.
        {"stalemate", "k7/8/1QK5/8/8/8/8/8 b - - 0 1", 0, "", 51},
        {"checkmated", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", -100000, "", 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setFen(c.fen);
        int depth = 0;
        const int score = quietThink(500, &depth);
        EXPECT_EQ(score, c.score);
        EXPECT_EQ(depth, c.depth);
        const Move best = search->getBestMove();
        if (std::string(c.best).empty() && c.score <= 0) {
            EXPECT_TRUE(best.isEmpty());
            EXPECT_FALSE(search->gotPonderMove());
        } else if (!std::string(c.best).empty()) {
            EXPECT_EQ(best.toString(), c.best);
        }
        if (c.score > 0) {
            EXPECT_TRUE(isLegal(best));
        }
    }
}

TEST_F(SearchTest, BestAndPonderMovesAreLegalAndTheTreeRepeats) {
    const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    // Row 0's first move orders the first iteration: start both searches alike.
    setFen(fen);
    search->pv[0][0].move = 0;
    quietThink(5);
    const uint64_t nodes = search->nodes, qnodes = search->qnodes;
    const Move best = search->getBestMove();
    ASSERT_TRUE(isLegal(best));
    ASSERT_TRUE(search->gotPonderMove());
    ASSERT_TRUE(board->makeSaveMove(best));
    EXPECT_TRUE(isLegal(search->getPonderMove()));
    board->takebackmove();

    // Same position, cleared tables: the same tree to the node.
    setFen(fen);
    search->pv[0][0].move = 0;
    quietThink(5);
    EXPECT_EQ(search->nodes, nodes);
    EXPECT_EQ(search->qnodes, qnodes);
    EXPECT_EQ(search->getBestMove().word, best.word);

    // The switches change the tree.
    setFen(fen);
    search->pv[0][0].move = 0;
    search->setOptNullmoves(false);
    search->setOptExtensions(false);
    quietThink(5);
    EXPECT_NE(search->nodes + search->qnodes, nodes + qnodes);
}

TEST_F(SearchTest, LateInALongGameTheSearchStopsDeepeningBeforeTheHistoryEnds) {
    setFen("r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8");
    const int savedPly = board->plyCount;
    // Leaves only a dozen plies of history room above the root.
    board->plyCount = HISTORY_SIZE - 20;
    int depth = 0;
    quietThink(40, &depth);
    const Move best = search->getBestMove();
    board->plyCount = savedPly;
    EXPECT_TRUE(search->plyLimitHit);
    EXPECT_LT(depth, 20);
    board->gen(0, true);
    EXPECT_TRUE(isLegal(best));
}

TEST_F(SearchTest, BudgetBelowSixSecondsSetsTheStopTestInterval) {
    setFen("k7/8/1QK5/8/8/8/8/8 b - - 0 1");
    search->pollMask = 0xffff;
    quietThink(2, nullptr, 6000);
    EXPECT_EQ(search->pollMask, 0xffffu);
    quietThink(2, nullptr, 5999);
    EXPECT_EQ(search->pollMask, 0x3fffu);
}

TEST_F(SearchTest, FutilityPruningAndRazoringMargins) {
    // Material is even and no White move gives check or captures.
    const char* fen = "r3k3/pppp4/8/8/8/8/PPPP4/R3K3 w - - 0 1";
    struct Case {
        int alpha, depth;
        bool efp;
        bool allPruned;
        int result;  // when every move is pruned: material + margin
    };
    const Case cases[] = {
        {1000, 63, true, true, 500},   // razored to depth 47: the 500 margin
        {600, 63, true, false, 0},     // no razoring, depth 63 is not below 48
        {400, 31, true, true, 300},    // below two plies: the 300 margin
        {299, 31, true, false, 0},     // gap -1: no pruning
        {1000, 63, false, false, 0},   // switched off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << " depth " << c.depth);
        setFen(fen);
        search->setOptEFPruning(c.efp);
        prepareNodeCall();
        search->futilityPrunes = 0;
        board->histHeuristic.reset();
        const int v = search->negascout(c.alpha, c.alpha + 1, c.depth, 1, false, false);
        if (c.allPruned) {
            EXPECT_EQ(v, c.result);
            EXPECT_GT(search->futilityPrunes, 0u);
            EXPECT_EQ(search->nodes, 1u) << "pruned moves are not counted";
        } else {
            EXPECT_EQ(search->futilityPrunes, 0u);
            EXPECT_GT(search->nodes, 1u);
        }
    }
    search->setOptEFPruning(true);
}

TEST_F(SearchTest, NodeEntryRepetitionAndTableMates) {
    auto ready = [&]() {
        prepareNodeCall();
        search->hashHits = 0;
    };
    // Back to the start position after four knight moves: a draw at once.
    setFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) board->makemove(mv(m));
    ready();
    EXPECT_EQ(search->negascout(-500, 500, 64, 1, false, false), 0);
    EXPECT_EQ(search->nodes, 1u);
    EXPECT_EQ(search->pvLength[1], 0);
    for (int i = 0; i < 4; ++i) board->takebackmove();

    // The table keeps mates as distances from the stored node.
    setFen("r3k3/pppp4/8/8/8/8/PPPP4/R3K3 w - - 0 1");
    for (int stored : {100000 - 50, -(100000 - 50)}) {
        TTe e;
        e.setSpecial(200, board->side, board->castle, board->ep, board->irreversibleCount, TT_EXACT);
        e.lock = board->z2;
        e.score = stored;
        e.move = 0;
        board->tt->insert(e, static_cast<int>(board->z1), 0);
        ready();
        EXPECT_EQ(search->negascout(-100000, 100000, 64, 7, false, false), stored > 0 ? 100000 - 57 : 57 - 100000);
        EXPECT_EQ(search->hashHits, 1u);
    }
}

// ---- the stop test ----

TEST_F(SearchTest, StopTestAdaptsItsIntervalAfterTheFirstSecondAndAHalf) {
    struct Case {
        int elapsedMs;
        int tests;  // stop tests so far, this one included
        uint32_t maskBefore, maskAfter;
    };
    const Case cases[] = {
        {1000, 1, 0x7fff, 0x7fff},       // nothing changes in the first 1.5 s
        {1000, 100, 0x7fff, 0x7fff},
        {3000, 10, 0x7fff, 0x7fff},      // mean 300: keep
        {3000, 9, 0x7fff, 0x3fff},       // mean 333: halve
        {3000, 21, 0x7fff, 0xffff},      // mean 142: double plus one
        {3000, 100, 0x3ffff, 0x3ffff},   // never above 0x3ffff
        {3000, 1, 0x1fff, 0x1fff},       // never below 0x1fff
        {3000, 1, 0x3fff, 0x1fff},
    };
    for (const Case& c : cases) {
        search->timeLimit = 1e9;
        search->startTime = static_cast<int>(static_cast<uint32_t>(time_in_ms()) - c.elapsedMs);
        search->pollCount = c.tests - 1;
        search->pollMask = c.maskBefore;
        EXPECT_FALSE(search->time_up());
        EXPECT_EQ(search->pollCount, c.tests);
        EXPECT_EQ(search->pollMask, c.maskAfter) << c.elapsedMs << " ms, " << c.tests << " tests";
    }
    // The budget is compared in seconds; a negative budget stops at the first test.
    search->pollCount = 0;
    search->startTime = static_cast<int>(static_cast<uint32_t>(time_in_ms()) - 1000);
    search->timeLimit = 0.999;
    EXPECT_TRUE(search->time_up());
    search->startTime = time_in_ms();
    search->timeLimit = -0.02;
    EXPECT_TRUE(search->time_up());
}

TEST_F(SearchTest, StopTestSeesWaitingInputWithoutReadingIt) {
    // Standard input becomes a pipe for the length of the test.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int savedIn = ::dup(0);
    ASSERT_GE(savedIn, 0);
    ASSERT_EQ(::dup2(fds[0], 0), 0);
    auto stopAsked = [&](int mode) {
        options->xboardMode = mode;
        search->timeLimit = 1e9;
        search->startTime = time_in_ms();
        search->pollCount = 0;
        return search->time_up();
    };
    EXPECT_FALSE(stopAsked(1)) << "empty pipe";
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_TRUE(stopAsked(1)) << "a waiting byte stops a protocol-mode search";
    EXPECT_TRUE(stopAsked(1)) << "and is still there for the front end";
    EXPECT_FALSE(stopAsked(0)) << "a pipe is no key press at the console";
    char c = 0;
    EXPECT_EQ(::read(0, &c, 1), 1);
    EXPECT_EQ(c, 'x');
    ASSERT_EQ(::write(fds[1], "quit\n", 5), 5);
    search->mode = Search::UNTIL_INPUT;
    EXPECT_FALSE(stopAsked(0)) << "a waiting line is no end of input";
    ::close(fds[1]);
    EXPECT_TRUE(stopAsked(1)) << "end of input counts as pending";
    EXPECT_TRUE(stopAsked(0)) << "the end of input ends a search that waits for a key";
    search->mode = Search::BUDGETED;
    EXPECT_FALSE(stopAsked(0)) << "a budgeted search runs on";
    ::dup2(savedIn, 0);
    ::close(savedIn);
    ::close(fds[0]);
}

TEST_F(SearchTest, AStopUnwindsTheWholeTreeAtOnce) {
    // Captures everywhere: quiescence alone has thousands of nodes here. Move
    // number 2 leaves a ply below the node, as a root move would: a capture looks
    // one move back for the recapture extension.
    setFen("R21qrk1/pP1Bnp2/Q4n2/3Qqbbp/N6q/Qq3NBn/ppppppQp/R5RK b - - 5 2");
    const uint32_t z1 = board->z1;
    for (bool interior : {false, true}) {
        SCOPED_TRACE(interior ? "negascout" : "quiescence");
        {
            CoutCapture quiet;
            board->tt->clear();
        }
        prepareNodeCall();
        // As the parent counts them: an interior node before its call, quiescence itself.
        search->nodes = interior ? 1 : 0;
        search->pollMask = 0xff;
        search->pollCount = 0;
        search->startTime = time_in_ms();
        search->timeLimit = -1.0;  // the first test stops
        const int v = interior ? search->negascout(-100000, 100000, 32, 1, false, false)
                               : search->quiescence(1, -100000, 100000);
        ASSERT_TRUE(search->stopped) << "the tree ended before the first test";
        EXPECT_EQ(v, 100000) << "a stopped node returns beta";
        // The node of the first test stops; no node is visited after it.
        EXPECT_EQ(search->nodes + search->qnodes, 256u);
        EXPECT_EQ(board->z1, z1);
    }
}

// ---- move picker ----

TEST(SelectBest, TakesTheEarliestOfTheGreatestScoresAndSwapsItForward) {
    // The picker and quiescence both choose this way; their node counts rest on it.
    MoveStack list;
    const int scores[] = {5, 9, 3, 9, -10000};
    for (int i = 0; i < 5; ++i) {
        list.moves[i] = Move(i, i + 8, PAWN, 0);
        list.score[i] = scores[i];
    }
    const int expectFrom[] = {1, 3, 0, 2, 4};  // original entry brought to each place
    const int expectScore[] = {9, 9, 5, 3, -10000};
    for (int i = 0; i < 5; ++i) {
        selectBest(list, i, 5);
        EXPECT_EQ(list.moves[i].from(), expectFrom[i]) << "place " << i;
        EXPECT_EQ(list.score[i], expectScore[i]) << "place " << i;
    }
    // The entries left behind kept their own scores.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list.score[i], scores[list.moves[i].from()]);
    // Only the entries from first on are looked at.
    list.score[0] = 100;
    selectBest(list, 2, 5);
    EXPECT_EQ(list.moves[0].from(), 1);
    EXPECT_EQ(list.moves[2].from(), 0);
}

TEST_F(SearchTest, PickerStageOrder) {
    // exd5 wins a pawn, Nxd5 and Qxd5 lose material to c6xd5.
    setFen("4k3/8/2p5/3p4/4P3/2N5/8/3QK3 w - - 0 1");
    const int ply = 5;
    MoveStack& list = board->moveStacks[ply];
    board->gen(0, true);
    const int total = board->moveStacks[0].count;
    const Move hash = mv("d1a4");
    int* hist = board->histHeuristic.counter;
    auto drain = [&](IncMoveGen& g) {
        std::vector<std::string> seq;
        Move m;
        while (!g.next(m).isEmpty()) seq.push_back(m.toString());
        return seq;
    };
    board->histHeuristic.reset();
    const Move qh5 = mv("d1h5"), qg4 = mv("d1g4"), e5 = mv("e4e5");
    hist[HistHeuristic::indexOf(qh5)] = 500;
    hist[HistHeuristic::indexOf(qg4)] = 300;
    hist[HistHeuristic::indexOf(e5)] = 200;

    {
        list.killer1 = mv("c3b5");
        list.killer2 = mv("e1e2");
        IncMoveGen g(board, ply, hash, IncMoveGen::HASH_MOVE);
        std::vector<std::string> seq = drain(g);
        const std::vector<std::string> head = {"d1a4", "e4d5", "c3b5", "e1e2", "d1h5", "d1g4", "e4e5"};
        ASSERT_GE(seq.size(), head.size() + 2);
        EXPECT_EQ(std::vector<std::string>(seq.begin(), seq.begin() + head.size()), head);
        // Losing captures come after every quiet move, the worse one last.
        EXPECT_EQ(seq[seq.size() - 2], "c3d5");
        EXPECT_EQ(seq.back(), "d1d5");
        EXPECT_EQ(static_cast<int>(seq.size()), total);
        std::sort(seq.begin(), seq.end());
        EXPECT_EQ(std::adjacent_find(seq.begin(), seq.end()), seq.end()) << "a move came twice";
    }
    {
        // A blocked hash move, a killer that is the hash move and a killer2 equal to
        // killer1 are all skipped; nothing comes twice.
        const Move blocked(59, 3, QUEEN, 0);  // Qd1-d8 through d5
        list.killer1 = hash;
        list.killer2 = hash;
        IncMoveGen g(board, ply, blocked, IncMoveGen::HASH_MOVE);
        std::vector<std::string> seq = drain(g);
        ASSERT_FALSE(seq.empty());
        EXPECT_EQ(seq[0], "e4d5");
        EXPECT_EQ(seq[1], "d1a4");  // killer1, playable here
        EXPECT_EQ(static_cast<int>(seq.size()), total);
        EXPECT_EQ(std::count(seq.begin(), seq.end(), "d1d8"), 0);
    }
    {
        // A killer from another position that is not playable here.
        list.killer1 = Move(61, 34, BISHOP, 0);  // Bf1-c4, no bishop
        list.killer2 = Move(0);
        IncMoveGen g(board, ply, Move(0), IncMoveGen::HASH_MOVE);
        std::vector<std::string> seq = drain(g);
        EXPECT_EQ(seq[0], "e4d5");
        EXPECT_EQ(seq[1], "d1h5");
        EXPECT_EQ(static_cast<int>(seq.size()), total);
    }
}

TEST_F(SearchTest, PickerScoresLeftoverPushPromotionsByHistory) {
    // b7-b8 promotes into the rook's reach (a losing exchange value, but no capture
    // bit): with the quiet moves it goes by its history counter. Nb3xc5 is a real
    // losing capture and comes after every quiet move.
    setFen("2r1k3/1P6/3p4/2p5/8/1N6/8/4K3 w - - 0 1");
    const int ply = 5;
    MoveStack& list = board->moveStacks[ply];
    list.killer1 = Move(0);
    list.killer2 = Move(0);
    board->histHeuristic.reset();
    int* hist = board->histHeuristic.counter;
    hist[HistHeuristic::indexOf(Move(sq("b7"), sq("b8"), PAWN, 0))] = 400;
    hist[HistHeuristic::indexOf(Move(sq("e1"), sq("d1"), KING, 0))] = 100;
    IncMoveGen g(board, ply, Move(0), IncMoveGen::HASH_MOVE);
    std::vector<std::string> seq;
    Move m;
    while (!g.next(m).isEmpty()) seq.push_back(m.toString());
    auto at = [&](const std::string& prefix) {
        for (std::size_t i = 0; i < seq.size(); ++i)
            if (seq[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
        return -1;
    };
    ASSERT_GE(at("b7b8"), 0);
    ASSERT_GE(at("e1d1"), 0);
    EXPECT_LT(at("b7b8"), at("e1d1"));
    EXPECT_EQ(seq.back(), "b3c5");
}

TEST_F(SearchTest, KnightKingCapturesOrderAndEnemyKing) {
    // White takes movers and targets from h1, Black from a8. A knight that meets an
    // enemy king ends the knights' captures when the picker asks, and the king still
    // captures; quiescence skips the king and goes on. Set-up refuses such a king,
    // so a pawn of the FEN (`king`) is turned into a second one.
    struct Case {
        const char* fen;
        const char* king;
        bool stopAtKing;
        std::vector<std::string> caps;
    };
    const char* white = "7k/8/8/4p1p1/p2pp3/2N2N2/1p6/K7 w - - 0 1";
    const char* black = "7k/4P2P/2n2n2/P7/1P1P2P1/8/8/K7 b - - 0 1";
    const std::vector<Case> cases = {
        {white, "", true, {"f3d4", "f3g5", "f3e5", "c3e4", "c3a4", "a1b2"}},
        {white, "e5", true, {"f3d4", "f3g5", "a1b2"}},
        {white, "e5", false, {"f3d4", "f3g5", "c3e4", "c3a4", "a1b2"}},
        {black, "", true, {"c6e7", "c6a5", "c6b4", "c6d4", "f6h7", "f6g4", "h8h7"}},
        {black, "b4", true, {"c6e7", "c6a5", "h8h7"}},
        {black, "b4", false, {"c6e7", "c6a5", "c6d4", "f6h7", "f6g4", "h8h7"}},
    };
    const int ply = 5;
    MoveStack& list = board->moveStacks[ply];
    for (const Case& c : cases) {
        setFen(c.fen);
        if (*c.king) {
            const uint64_t m = squareMask[sq(c.king)];
            if (board->side == WHITE) {
                board->bPawns ^= m;
                board->bKing |= m;
            } else {
                board->wPawns ^= m;
                board->wKing |= m;
            }
        }
        board->currentList = &list;
        list.count = 0;
        genKnightKingCaps(board, c.stopAtKing);
        std::vector<std::string> seq;
        for (int i = 0; i < list.count; ++i) {
            EXPECT_TRUE(list.moves[i].isCapture()) << c.fen;
            seq.push_back(list.moves[i].toString());
        }
        EXPECT_EQ(seq, c.caps) << c.fen << " king on " << c.king << (c.stopAtKing ? " stopping" : " skipping");
    }
    // A full list drops the rest and keeps its count.
    setFen(white);
    board->currentList = &list;
    list.count = MOVESTACK_SIZE - 1;
    genKnightKingCaps(board, false);
    EXPECT_EQ(list.count, MOVESTACK_SIZE);
    EXPECT_EQ(list.moves[MOVESTACK_SIZE - 1].toString(), "f3d4");
    setFen(white);  // the next test finds a sound board
}

TEST_F(SearchTest, PickerEvasionOrder) {
    setFen("k3r3/8/8/8/8/3B4/8/4K1N1 w - - 0 1");
    const int ply = 6;
    MoveStack& list = board->moveStacks[ply];
    board->histHeuristic.reset();
    const Move kf2 = mv("e1f2"), be4 = mv("d3e4");
    board->histHeuristic.counter[HistHeuristic::indexOf(kf2)] = 70;
    board->histHeuristic.counter[HistHeuristic::indexOf(be4)] = 40;
    list.killer1 = mv("e1d1");
    list.killer2 = mv("g1e2");
    IncMoveGen g(board, ply, mv("d3e2"), IncMoveGen::EVASIONS);
    Move m;
    // The first call only generates.
    EXPECT_TRUE(g.next(m).isEmpty());
    EXPECT_EQ(list.count, 7);
    std::vector<std::string> seq;
    while (!g.next(m).isEmpty()) seq.push_back(m.toString());
    ASSERT_EQ(seq.size(), 7u);
    const std::vector<std::string> head = {"d3e2", "e1d1", "g1e2", "e1f2", "d3e4"};
    EXPECT_EQ(std::vector<std::string>(seq.begin(), seq.begin() + 5), head);
    std::vector<std::string> rest(seq.begin() + 5, seq.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"e1d2", "e1f1"}));
}

// ---- thinking lines and statistics ----

class ThinkingLineTest : public SearchTest {
protected:
    // Row 0 of the PV from coordinate moves played from the current position.
    void setLine(const std::vector<std::string>& line) {
        int made = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const Move m = mv(line[i]);
            search->pv[0][i].move = static_cast<int>(m.word);
            search->pv[0][i].flag = Search::PV_SEARCH;
            board->makemove(m);
            ++made;
        }
        while (made-- > 0) board->takebackmove();
        search->pvLength[0] = static_cast<int>(line.size());
        search->pv[0][line.size()].flag = Search::PV_END;
        board->gen(0, true);
        {
            CoutCapture quiet;
            board->tt->clear();  // no table moves behind the line
        }
        search->startTime = time_in_ms();
        search->nodes = 12345;
    }
    std::string line(int depth, int score, bool completed, bool failLow, bool failHigh) {
        CoutCapture out;
        search->printSearchInfo(depth, score, completed, failLow, failHigh);
        return out.text();
    }
};

TEST_F(ThinkingLineTest, HumanFormHeadAndMoveNumbers) {
    setFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    setLine({"e7e5", "g1f3"});
    search->lastScore = 100000;
    const std::string text = line(5, 34, true, false, false);
    EXPECT_TRUE(std::regex_match(text, std::regex(R"( 5\.   0\.0\d   0\.34     12345 1\.\.\.e5 2\.Nf3 \n)")))
        << "[" << text << "]";
    // The board and its root list are given back.
    EXPECT_EQ(board->side, BLACK);
    EXPECT_EQ(board->moveStacks[0].count, 20);
}

TEST_F(ThinkingLineTest, MarkersAndScoreJumps) {
    struct Case {
        int last, score;
        bool completed, failLow, failHigh;
        const char* expected;  // after the time column
    };
    const Case cases[] = {
        {100000, 500, false, false, false, "   5.00     12345 1.Nf3 Nf6 \n"},  // first line: no jump mark
        {100, 150, true, false, false, "   1.50     12345 1.Nf3 Nf6 \n"},     // 50 above: nothing
        {100, 151, true, false, false, "   1.51     12345 1.Nf3! Nf6 \n"},
        {100, 250, false, false, false, "   2.50     12345 1.Nf3! Nf6 \n"},
        {100, 251, false, false, true, "   2.51     12345 1.Nf3!! Nf6 \n"},
        {100, -80, false, true, false, "  -0.80     12345 1.Nf3 \n"},  // fail low: first move only
    };
    const char markers[] = {' ', '.', '.', ' ', '+', '-'};
    setFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        setLine({"g1f3", "g8f6"});
        search->lastScore = c.last;
        const std::string text = line(7, c.score, c.completed, c.failLow, c.failHigh);
        ASSERT_GE(text.size(), 11u);
        EXPECT_EQ(text.substr(0, 3), std::string(" 7") + markers[i]);
        EXPECT_EQ(text.substr(10), c.expected) << i;
        EXPECT_EQ(search->lastScore, c.score);
    }
}

TEST_F(ThinkingLineTest, LongLinesWrapAtColumn79) {
    setFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    std::vector<std::string> shuffle;
    for (int i = 0; i < 5; ++i)
        for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) shuffle.push_back(m);
    setLine(shuffle);
    search->lastScore = 0;
    const std::string text = line(12, 0, true, false, false);
    const std::string pad(28, ' ');
    // "5.Nf3 Nf6 " ends exactly at column 79 and stays; "10.Ng1 Ng8 " would pass it.
    const std::string expected = "1.Nf3 Nf6 2.Ng1 Ng8 3.Nf3 Nf6 4.Ng1 Ng8 5.Nf3 Nf6 \n" + pad +
                                 "6.Ng1 Ng8 7.Nf3 Nf6 8.Ng1 Ng8 9.Nf3 Nf6 10.Ng1 \n" + pad + "Ng8 \n";
    ASSERT_GT(text.size(), 28u);
    EXPECT_EQ(text.substr(28), expected);
}

TEST_F(ThinkingLineTest, ProtocolFormGoesToStandardOutputOnlyWithPost) {
    setFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    options->xboardMode = 1;
    setLine({"e7e5", "g1f3"});
    search->silent = false;
    std::string text = line(5, 34, true, false, false);
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(5 34 [01] 12345 e5 Nf3 \n)"))) << "[" << text << "]";
    search->silent = true;
    text = line(5, 34, true, false, false);
    EXPECT_EQ(text, "");
}

TEST_F(ThinkingLineTest, StatisticsWithNothingCountedPrintZeros) {
    search->nodes = search->qnodes = search->hashHits = 0;
    search->failHighs = search->failHighsFirst = 0;
    search->startTime = time_in_ms();
    CoutCapture out;
    search->dumpSearchStats();
    const std::string text = out.text();
    EXPECT_NE(text.find("Nodes ................... = 0 (0"), std::string::npos) << text;
    EXPECT_NE(text.find("Hashentries found ....... = 0 (0"), std::string::npos) << text;
    EXPECT_NE(text.find("Beta-cutoffs on 1.move .. = 0"), std::string::npos) << text;
    EXPECT_NE(text.find("(nodes/sec = 0)"), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
}

}  // namespace
