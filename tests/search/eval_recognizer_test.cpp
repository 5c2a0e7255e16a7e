// Endgame recognizers, alone and as the endgame evaluation applies them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "board/board.h"
#include "search/eval.h"
#include "search/kedb.h"
#include "search/recognizer.h"
#include "support/position.h"

namespace {

using dral_test::setUp;

RecogTable::Recognizer* recognizerFor(const Board* b) {
    return RecogTable::getHandle()->lookup(b->stats.wSignature, b->stats.bSignature);
}

// The generated KPK table; false when the build has not made it.
bool loadKpk() {
    static int state = -1;
    if (state < 0) {
        const std::string path = std::string(DRAL_BUILD_DIR) + "/kedb.kpk";
        state = std::ifstream(path, std::ios::binary).good() &&
                KEDB::getHandle()->read_db_file(path.c_str(), KEDB::getHandle()->table);
    }
    return state == 1;
}

struct Verdict {
    const char* fen;
    RecogTable::RecogResult result;
    int score;
};

void expectVerdicts(const Verdict* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const Verdict& c = cases[i];
        Board* b = setUp(c.fen);
        RecogTable::Recognizer* r = recognizerFor(b);
        ASSERT_NE(r, nullptr) << c.fen;
        EXPECT_EQ(r->execute(b), c.result) << c.fen;
        if (c.result != RecogTable::NO_VERDICT) {
            EXPECT_EQ(r->getScore(), c.score) << c.fen;
        }
    }
}

}  // namespace

TEST(RecogTableTest, EachRecognizerAnswersForBothColours) {
    RecogTable* t = RecogTable::getHandle();
    const int pairs[][2] = {{0, 0}, {4, 0}, {2, 0}, {2, 2}, {1, 0}, {5, 0}, {4, 1}, {2, 1}};
    for (const auto& p : pairs) {
        RecogTable::Recognizer* r = t->lookup(p[0], p[1]);
        ASSERT_NE(r, nullptr) << p[0] << "/" << p[1];
        EXPECT_EQ(t->lookup(p[1], p[0]), r);
        EXPECT_EQ(r->w_mat(), p[0]);
        EXPECT_EQ(r->b_mat(), p[1]);
    }
    EXPECT_EQ(t->lookup(8, 0), nullptr);
    EXPECT_EQ(t->lookup(6, 0), nullptr);
    EXPECT_EQ(t->lookup(1, 1), nullptr);
    EXPECT_EQ(t->lookup(31, 31), nullptr);
}

TEST(RecogTableTest, MinorPieceEndings) {
    const Verdict cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", RecogTable::EXACT, 0},
        {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", RecogTable::EXACT, 0},
        {"2b1k3/8/8/8/8/8/8/4K3 w - - 0 1", RecogTable::EXACT, 0},
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", RecogTable::NO_VERDICT, 0},
        {"4k3/8/8/8/8/8/8/1N2K3 b - - 0 1", RecogTable::EXACT, 0},
        // two knights: only a lone king already in the corner can be mated
        {"7k/8/8/8/8/8/8/1N2KN2 w - - 0 1", RecogTable::NO_VERDICT, 0},
        {"6k1/8/8/8/8/8/8/1N2KN2 w - - 0 1", RecogTable::EXACT, 0},
        {"7k/8/8/8/8/8/8/1N2KN2 b - - 0 1", RecogTable::EXACT, 0},
        {"1n2kn2/8/8/8/8/8/8/7K b - - 0 1", RecogTable::NO_VERDICT, 0},
        {"1n2kn2/8/8/8/8/8/8/7K w - - 0 1", RecogTable::EXACT, 0},
        {"4k3/8/8/8/8/8/8/NN1NK3 w - - 0 1", RecogTable::NO_VERDICT, 0},
        // knight against knight: no verdict when the waiting king is cornered
        {"n3k3/8/8/8/8/8/8/N3K3 w - - 0 1", RecogTable::EXACT, 0},
        {"k7/8/8/8/8/8/8/N3K2n w - - 0 1", RecogTable::NO_VERDICT, 0},
        {"k7/8/8/8/8/8/8/N3K2n b - - 0 1", RecogTable::EXACT, 0},
        {"k7/8/8/8/8/8/8/N2NK2n w - - 0 1", RecogTable::NO_VERDICT, 0},
    };
    expectVerdicts(cases, sizeof cases / sizeof cases[0]);
}

TEST(RecogTableTest, WrongBishopRookPawn) {
    const Verdict cases[] = {
        {"k7/8/8/8/8/8/P7/2B1K3 w - - 0 1", RecogTable::EXACT, 0},
        {"1k6/8/8/8/8/8/P7/2B1K3 w - - 0 1", RecogTable::NO_VERDICT, 0},
        {"k7/8/8/8/8/8/P7/3BK3 w - - 0 1", RecogTable::NO_VERDICT, 0},
        {"k7/P7/P7/8/8/8/8/2B1K3 b - - 0 1", RecogTable::EXACT, 0},
        {"7k/8/8/8/8/8/7P/3BK3 w - - 0 1", RecogTable::EXACT, 0},
        {"7k/8/8/8/8/8/6PP/3BK3 w - - 0 1", RecogTable::NO_VERDICT, 0},
        // Black's a-pawn queens on a dark square: a light bishop is wrong
        {"4k3/p7/8/8/8/8/8/Kb6 w - - 0 1", RecogTable::EXACT, 0},
        {"4k3/p7/8/8/8/8/8/K1b5 w - - 0 1", RecogTable::NO_VERDICT, 0},
        {"4k3/7p/8/8/8/8/8/2b4K w - - 0 1", RecogTable::EXACT, 0},
        // Two bishops both on the wrong colour are still wrong; one of each colour is not.
        {"k7/8/8/8/P7/8/8/B1B1K3 w - - 0 1", RecogTable::EXACT, 0},
        {"7k/8/8/8/7P/8/8/1B1BK3 w - - 0 1", RecogTable::EXACT, 0},
        {"2b1b2k/8/8/8/p7/8/8/K7 b - - 0 1", RecogTable::EXACT, 0},
        {"3b1b1k/8/8/8/7p/8/8/7K b - - 0 1", RecogTable::EXACT, 0},
        {"7k/8/8/8/8/8/4B2P/5B1K w - - 0 1", RecogTable::EXACT, 0},
        {"k7/8/8/8/8/8/P7/K1B3B1 w - - 0 1", RecogTable::EXACT, 0},
        {"k7/8/8/8/8/8/P7/K1B2B2 w - - 0 1", RecogTable::NO_VERDICT, 0},
        {"7k/8/8/8/7P/8/8/1B2B1K1 w - - 0 1", RecogTable::NO_VERDICT, 0},
        {"4k3/p7/8/8/8/8/8/Kbb5 w - - 0 1", RecogTable::NO_VERDICT, 0},
        {"2b2b1k/8/8/8/7p/8/8/7K b - - 0 1", RecogTable::NO_VERDICT, 0},
        // all wrong, but the defending king is not in the corner
        {"1k6/8/8/8/P7/8/8/B1B1K3 w - - 0 1", RecogTable::NO_VERDICT, 0},
    };
    expectVerdicts(cases, sizeof cases / sizeof cases[0]);
}

TEST(RecogTableTest, MinorPieceAgainstPawn) {
    const Verdict cases[] = {
        {"4k3/p7/8/8/8/8/8/4KB2 w - - 0 1", RecogTable::UPPER_BOUND, 0},
        {"4k3/p7/8/8/8/8/8/4KB2 b - - 0 1", RecogTable::LOWER_BOUND, 0},
        {"4kb2/8/8/8/8/8/P7/4K3 b - - 0 1", RecogTable::UPPER_BOUND, 0},
        {"4kb2/8/8/8/8/8/P7/4K3 w - - 0 1", RecogTable::LOWER_BOUND, 0},
        // two bishops often win: no verdict
        {"4k3/p7/8/8/8/8/8/2B1KB2 w - - 0 1", RecogTable::NO_VERDICT, 0},
        {"4k3/p7/8/8/8/8/8/2B1KB2 b - - 0 1", RecogTable::NO_VERDICT, 0},
        // knight: no verdict when the pawn side's king sits in its queening corner
        {"8/8/8/8/8/8/p7/4K1Nk w - - 0 1", RecogTable::NO_VERDICT, 0},
        {"8/8/8/8/4k3/8/p7/4K1N1 w - - 0 1", RecogTable::UPPER_BOUND, 0},
        {"8/8/8/8/4k3/8/p7/4K1N1 b - - 0 1", RecogTable::LOWER_BOUND, 0},
        {"Kn6/1P6/8/8/8/8/8/4k3 w - - 0 1", RecogTable::NO_VERDICT, 0},
        {"4k1n1/8/8/8/8/8/1P6/4K3 w - - 0 1", RecogTable::LOWER_BOUND, 0},
        {"8/8/8/8/4k3/8/p7/1N2K1N1 w - - 0 1", RecogTable::NO_VERDICT, 0},
    };
    expectVerdicts(cases, sizeof cases / sizeof cases[0]);
}

TEST(RecogTableTest, KingAndPawnProbesTheDatabase) {
    if (!loadKpk()) GTEST_SKIP() << "kedb.kpk not built";
    const Verdict cases[] = {
        // a win: 850 - 10 * steps still to go; the bound is for the side to move
        {"8/4PK2/8/8/8/8/8/k7 w - - 0 1", RecogTable::LOWER_BOUND, 840},
        {"8/4PK2/8/8/8/8/8/k7 b - - 0 1", RecogTable::UPPER_BOUND, -840},
        {"K7/8/8/8/8/8/4pk2/8 b - - 0 1", RecogTable::LOWER_BOUND, 830},
        {"K7/8/8/8/8/8/4pk2/8 w - - 0 1", RecogTable::UPPER_BOUND, -830},
        // rook pawn with the defender in the corner: a draw
        {"k7/8/8/8/8/8/P7/K7 w - - 0 1", RecogTable::EXACT, 0},
        {"8/p7/8/8/8/8/8/K6k b - - 0 1", RecogTable::EXACT, 0},
        // two pawns: not this recognizer's business
        {"4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1", RecogTable::NO_VERDICT, 0},
    };
    expectVerdicts(cases, sizeof cases / sizeof cases[0]);
}

TEST(RecogInEval, VerdictsAndBoundsSteerTheEndgameScore) {
    Eval* e = Eval::getHandle();
    Board* b = setUp("k7/8/8/8/8/8/P7/2B1K3 w - - 0 1");
    EXPECT_EQ(e->eval(b, -100000, 100000), 0);

    // A bound that decides returns before the pawn structure is even looked at.
    auto pawnsProbed = [](Board* p) { return p->ptt->lookup(static_cast<int>(p->zp2), 3, p->zp1) != nullptr; };
    // Pawn side to move: lower bound 0.
    b = setUp("4k3/p7/8/8/8/8/8/4KB2 b - - 0 1");
    const int before = e->lazyExits;
    EXPECT_EQ(e->eval(b, -1, 0), 0);
    EXPECT_EQ(e->lazyExits, before);
    EXPECT_FALSE(pawnsProbed(b));
    EXPECT_EQ(e->eval(b, -1, 1), 0);  // material says about -230: raised to the bound
    EXPECT_TRUE(pawnsProbed(b));
    // Bishop side to move: upper bound 0.
    b = setUp("4k3/p7/8/8/8/8/8/4KB2 w - - 0 1");
    EXPECT_EQ(e->eval(b, 0, 1), 0);
    EXPECT_FALSE(pawnsProbed(b));
    EXPECT_EQ(e->eval(b, -1, 100000), 0);
    EXPECT_TRUE(pawnsProbed(b));
    // Without a verdict the material counts.
    b = setUp("4k3/p7/8/8/8/8/8/2B1KB2 w - - 0 1");
    EXPECT_GT(e->eval(b, -100000, 100000), 400);
}

TEST(RecogInEval, FiveMenOnOneSideAreNeverLookedUp) {
    Eval* e = Eval::getHandle();
    // Four men: the wrong-bishop draw applies.
    EXPECT_EQ(e->eval(setUp("k7/8/8/8/8/P7/P7/2B1K3 w - - 0 1"), -100000, 100000), 0);
    // Five: the recognizer would still say draw, but it is not asked.
    EXPECT_GT(e->eval(setUp("k7/8/8/8/P7/P7/P7/2B1K3 w - - 0 1"), -100000, 100000), 300);
}

TEST(RecogInEval, KingAndPawnScoresWithTheDatabase) {
    if (!loadKpk()) GTEST_SKIP() << "kedb.kpk not built";
    Eval* e = Eval::getHandle();
    EXPECT_EQ(e->eval(setUp("8/4PK2/8/8/8/8/8/k7 w - - 0 1"), -100000, 100000), 962);
    EXPECT_EQ(e->eval(setUp("8/4PK2/8/8/8/8/8/k7 b - - 0 1"), -100000, 100000), -957);
    // The lower bound 840 holds the score when the window lies above it.
    EXPECT_EQ(e->eval(setUp("8/4PK2/8/8/8/8/8/k7 w - - 0 1"), 900, 100000), 962);
    EXPECT_EQ(e->eval(setUp("8/4PK2/8/8/8/8/8/k7 w - - 0 1"), -100000, 840), 840);
    EXPECT_EQ(e->eval(setUp("k7/8/8/8/8/8/P7/K7 w - - 0 1"), -100000, 100000), 0);
}
