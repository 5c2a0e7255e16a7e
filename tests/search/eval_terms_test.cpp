// Static evaluation: stage choice, each term on small positions, lazy exit,
// the drawish scaling and the pawn-hash cache.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "board/board.h"
#include "search/eval.h"
#include "search/phash.h"
#include "support/position.h"

namespace {

using dral_test::setUp;

Eval* ev() { return Eval::getHandle(); }

// The same position with colours exchanged and ranks mirrored.
std::string mirrorFEN(const std::string& fen) {
    const size_t sp = fen.find(' ');
    std::string placement = fen.substr(0, sp), rest = fen.substr(sp + 1);
    std::string ranks[8];
    int r = 0;
    for (char c : placement) {
        if (c == '/') ++r;
        else ranks[r] += c;
    }
    std::string out;
    for (int i = 7; i >= 0; --i) {
        for (char c : ranks[i]) out += std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c);
        if (i) out += '/';
    }
    const char side = rest[0] == 'w' ? 'b' : 'w';
    std::string castle = rest.substr(2, rest.find(' ', 2) - 2);
    std::string swapped;
    for (char c : std::string("KQkq")) {
        const char m = std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c);
        if (castle.find(m) != std::string::npos) swapped += c;
    }
    if (swapped.empty()) swapped = "-";
    return out + " " + side + " " + swapped + " - 0 1";
}

// Pawn structure alone: a zero table leaves only the structure sum.
const int zeroTable[64] = {};

PTTe structure(const std::string& fen, int stage) {
    Board* b = setUp(fen);
    PTTe* e = nullptr;
    ev()->pawn_eval(b, e, stage, zeroTable);
    return *e;
}

PTTe* entryFor(Board* b, int stage) {
    PTTe* e = nullptr;
    ev()->pawn_eval(b, e, stage, Eval::pawnTable[stage]);
    return e;
}

// A position with p pawns and n other men (kings included), for the stage rules.
std::string countPosition(int p, int n) {
    char sq[64];
    for (char& c : sq) c = '.';
    sq[4] = 'k';
    sq[60] = 'K';
    const int backRank[14] = {56, 0, 57, 1, 58, 2, 59, 3, 61, 5, 62, 6, 63, 7};
    for (int i = 0; i < n - 2; ++i) sq[backRank[i]] = (backRank[i] >= 56) ? 'N' : 'n';
    // White pawns on ranks 2 and 3, Black on 7 and 6: nobody gives check.
    const int wSquares[16] = {48, 49, 50, 51, 52, 53, 54, 55, 40, 41, 42, 43, 44, 45, 46, 47};
    const int bSquares[16] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
    for (int i = 0; i < p; ++i) {
        if (i % 2 == 0) sq[wSquares[i / 2]] = 'P';
        else sq[bSquares[i / 2]] = 'p';
    }
    std::string fen;
    for (int row = 0; row < 8; ++row) {
        int empty = 0;
        for (int f = 0; f < 8; ++f) {
            const char c = sq[row * 8 + f];
            if (c == '.') {
                ++empty;
                continue;
            }
            if (empty) fen += std::to_string(empty);
            empty = 0;
            fen += c;
        }
        if (empty) fen += std::to_string(empty);
        if (row < 7) fen += '/';
    }
    return fen + " w - - 0 1";
}

}  // namespace

TEST(EvalStage, BoundariesOfTheStageRules) {
    struct Case {
        int pawns, others, stage;
    } cases[] = {
        {16, 16, 0}, {13, 13, 0}, {12, 12, 1}, {13, 12, 1}, {16, 12, 1}, {11, 11, 1}, {11, 10, 2},
        {11, 7, 2},  {11, 6, 3},  {6, 14, 1},  {7, 7, 2},   {10, 7, 2},  {10, 6, 3},  {6, 7, 3},
        {0, 2, 3},
    };
    for (const Case& c : cases) {
        Board* b = setUp(countPosition(c.pawns, c.others));
        ASSERT_EQ(b->stats.nWhitePawns + b->stats.bBlackPawns, c.pawns);
        ASSERT_EQ(b->stats.nWhitePieces + b->stats.bBlackPieces - c.pawns, c.others);
        EXPECT_EQ(ev()->getStage(b), c.stage) << c.pawns << " pawns, " << c.others << " others";
    }
}

TEST(EvalPawnStructure, StructureTermsWithStageScaling) {
    struct Case {
        const char* fen;
        int stage;
        int score;
        int wPassed, bPassed;
    } cases[] = {
        // lone a7 pawn: passed (130 * stage) / 4 and isolated -9, then scaled
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", 0, -7, 0x01, 0},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", 1, 21, 0x01, 0},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", 2, 56, 0x01, 0},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", 3, 88, 0x01, 0},
        // doubled isolated c-pawns: -6 - 25 once; Black's b7-c7-d7 chain -2;
        // the scaling truncates toward zero (-28.9 -> -28, -30.9 -> -30)
        {"4k3/1ppp4/8/8/8/2P5/2P5/4K3 w - - 0 1", 0, -28, 0, 0},
        {"4k3/1ppp4/8/8/8/2P5/2P5/4K3 w - - 0 1", 1, -30, 0, 0},
        {"4k3/1ppp4/8/8/8/2P5/2P5/4K3 w - - 0 1", 2, -33, 0, 0},
        {"4k3/2p5/2p5/8/8/8/1PPP4/4K3 w - - 0 1", 2, 33, 0, 0},
        // c3 behind b4: backward -3; Black's b5 isolated +9
        {"4k3/8/8/1p6/1P6/2P5/8/4K3 w - - 0 1", 2, 6, 0, 0},
        // connected passers on e6/f5: 75 + 45 + 20 * 3; on rank 4 no pair bonus
        {"4k3/8/4P3/5P2/8/8/8/4K3 w - - 0 1", 3, 180, 0x30, 0},
        {"4k3/8/4P3/5P2/8/8/8/4K3 w - - 0 1", 2, 120, 0x30, 0},
        {"4k3/8/8/8/4PP2/8/8/4K3 w - - 0 1", 3, 45, 0x30, 0},
        {"4k3/8/8/8/5p2/4p3/8/4K3 w - - 0 1", 3, -180, 0, 0x30},
        {"4k3/8/8/4pp2/8/8/8/4K3 w - - 0 1", 3, -45, 0, 0x30},
        // outside passer far from the enemy's lowest file: (stage - 1) * 13
        {"4k3/5pp1/8/8/P7/8/5PP1/4K3 w - - 0 1", 3, 39, 0x01, 0},
        {"4k3/5pp1/8/8/P7/8/5PP1/4K3 w - - 0 1", 2, 19, 0x01, 0},
        {"4k3/5pp1/8/8/P7/8/5PP1/4K3 w - - 0 1", 1, -1, 0x01, 0},
        // outside passer beyond the enemy's highest file: (stage - 1) * 15
        {"4k3/pp6/8/8/7P/8/PP6/4K3 w - - 0 1", 3, 43, 0x80, 0},
        // two passers: the distance counts from the nearer one, 2 * 11
        {"4k3/4ppp1/8/8/8/PP6/4PPP1/4K3 w - - 0 1", 3, 43, 0x03, 0},
        {"4k3/4ppp1/pp6/8/8/8/4PPP1/4K3 w - - 0 1", 3, -43, 0, 0x03},
    };
    for (const Case& c : cases) {
        const PTTe e = structure(c.fen, c.stage);
        EXPECT_EQ(e.score, c.score) << c.fen << " stage " << c.stage;
        EXPECT_EQ(e.wPassedFiles, c.wPassed) << c.fen;
        EXPECT_EQ(e.bPassedFiles, c.bPassed) << c.fen;
        EXPECT_EQ(e.getStage(), c.stage);
    }
}

TEST(EvalPawnStructure, EntryKeysAndFileBits) {
    const PTTe none = structure("4k3/8/8/8/8/8/8/4K3 w - - 0 1", 3);
    EXPECT_EQ(none.info, 0xFFFF0003u);
    EXPECT_EQ(none.score, 0);
    EXPECT_EQ(none.wPassedFiles | none.bPassedFiles, 0);

    Board* b = setUp("4k3/1ppp4/8/8/8/2P5/2P5/4K3 w - - 0 1");
    PTTe* e = nullptr;
    ev()->pawn_eval(b, e, 1, zeroTable);
    EXPECT_EQ(e, b->ptt->slot(b->zp1));
    EXPECT_EQ(e->key, static_cast<int>(b->zp2));
    // no White pawn except on c, no Black pawn on b, c, d
    EXPECT_EQ(e->info, 1u | (0xFBu << 16) | (0xF1u << 24));
    // and the entry's readers see the files as written
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(e->noWhitePawnOn(f), f != 2) << "file " << f;
        EXPECT_EQ(e->noBlackPawnOn(f), f < 1 || f > 3) << "file " << f;
    }
    EXPECT_TRUE(e->holdsStage(1));
    EXPECT_FALSE(e->holdsStage(3));
}

TEST(EvalPawnStructure, TableSumReadsBlackMirrored) {
    // e4 reads table[e4]; Black's e5 reads table[e5 ^ 56], the same entry
    Board* b = setUp("4k3/8/8/8/4P3/8/8/4K3 w - - 0 1");
    PTTe* with = entryFor(b, 0);
    const int withTable = with->score;
    const int bare = structure("4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", 0).score;
    EXPECT_EQ(withTable - bare, 16);  // Eval::pawnTable[0][e4]
    b = setUp("4k3/8/8/4p3/8/8/8/4K3 w - - 0 1");
    const int black = entryFor(b, 0)->score;
    EXPECT_EQ(black - structure("4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", 0).score, -16);
}

TEST(EvalPawnStructure, UncatchablePawnRace) {
    struct Case {
        const char* fen;
        int score;
    } cases[] = {
        {"7k/8/P7/8/8/8/8/K7 w - - 0 1", 735},     // a6, king 7 away, White to move: w = 3
        {"7k/8/P7/8/8/8/8/K7 b - - 0 1", 730},     // Black to move: w = 4
        {"7k/K7/P7/8/8/8/8/8 w - - 0 1", 0},       // own king on the path
        {"6nk/8/P7/8/8/8/8/K7 w - - 0 1", 0},      // the defender has a piece
        {"k7/8/8/8/8/7p/8/K7 b - - 0 1", -735},    // Black's h3 runs
        {"k7/8/8/8/8/7p/8/K7 w - - 0 1", -730},
        {"8/8/8/8/8/7p/7k/K7 b - - 0 1", 0},       // Black's own king in the way
        {"8/8/P7/1K6/6k1/7p/8/8 w - - 0 1", 0},    // both run, within two plies
        {"7k/8/P7/7p/8/8/8/K7 w - - 0 1", 735},    // White queens well ahead
        {"7k/8/8/8/8/8/P7/K6n w - - 0 1", 0},      // White's king in reach
    };
    for (const Case& c : cases) {
        Board* b = setUp(c.fen);
        PTTe* e = entryFor(b, 3);
        EXPECT_EQ(ev()->uncatchable_pawn_eval(b, e), c.score) << c.fen;
    }
}

TEST(EvalPieces, BishopTerms) {
    struct Case {
        const char* fen;
        int table;
        int score;
    } cases[] = {
        {"4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", 0, -107},    // trapped: -5 - 103 + mobility 1
        {"4k3/8/8/8/8/1P6/b7/4K3 w - - 0 1", 0, 107},     // Black's mirror image
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 0, 10},      // pair: -5 + 7 - 5 + 7 + 6
        {"4k3/8/8/8/8/8/3b4/4K3 w - - 0 1", 0, -33},      // -7, tropism -18, mobility -8
        {"4k3/8/8/8/8/8/3b4/4K3 w - - 0 1", 1, -30},      // endgame table: 4 + 18 + 8
    };
    for (const Case& c : cases) {
        Board* b = setUp(c.fen);
        EXPECT_EQ(ev()->bishop_eval(b, Eval::bishopTable[c.table]), c.score) << c.fen;
    }
}

TEST(EvalPieces, KnightTableTropismAndBlockade) {
    struct Case {
        const char* fen;
        int stage;
        int score;
    } cases[] = {
        {"4k3/8/8/8/8/3p4/3N4/4K3 w - - 0 1", 3, 19},   // 1 + (25 * 3) / 4
        {"4k3/8/8/8/8/3p4/3N4/4K3 w - - 0 1", 2, 13},   // 1 + 50 / 4
        {"4k3/8/8/8/8/3p4/3N4/4K3 w - - 0 1", 1, 9},    // 3 + 25 / 4
        {"4k3/8/8/8/8/3p4/3N4/4K3 w - - 0 1", 0, 3},    // no blockade in the opening
        {"4k3/8/8/8/8/3p4/2PN4/4K3 w - - 0 1", 3, 1},   // d3 not passed
        {"4k3/3n4/3P4/8/8/8/8/4K3 w - - 0 1", 3, -19},  // Black blockades d6
        {"4k3/8/2N5/8/8/8/8/4K3 w - - 0 1", 3, 13},     // 1 + tropism at distance 2
    };
    for (const Case& c : cases) {
        Board* b = setUp(c.fen);
        PTTe* e = entryFor(b, c.stage);
        EXPECT_EQ(ev()->knight_eval(b, Eval::knightTable[c.stage >= 2], e, c.stage), c.score) << c.fen;
    }
}

TEST(EvalPieces, RookFilesSeventhRankAndMobility) {
    struct Case {
        const char* fen;
        int score;
    } cases[] = {
        {"4k3/RR6/8/8/8/8/8/4K3 w - - 0 1", 92},      // two on the seventh: +15 once
        {"R3k3/1RR5/8/8/8/8/8/4K3 b - - 0 1", 138},   // a rook after them adds +15 again
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 21},       // open file 11, mobility 10
        {"4k3/p7/8/8/8/8/8/R3K3 w - - 0 1", 15},      // half-open 7, mobility 8
        {"4k3/8/8/8/8/8/7P/6KR w - - 0 1", -15},      // no move at all
        {"4k3/8/8/8/8/8/7P/5K1R w - - 0 1", -6},      // one move
        {"6kr/7p/8/8/8/8/8/4K3 w - - 0 1", 15},       // Black's boxed rook
    };
    for (const Case& c : cases) {
        Board* b = setUp(c.fen);
        PTTe* e = entryFor(b, 3);
        EXPECT_EQ(ev()->rook_eval(b, Eval::rookTable[3], e), c.score) << c.fen;
    }
}

TEST(EvalPieces, QueenTropismAndSeventhRank) {
    struct Case {
        const char* fen;
        int score;
    } cases[] = {
        {"4k3/3Q4/8/8/8/8/8/4K3 b - - 0 1", 54},
        {"4k3/8/3Q4/8/8/8/8/4K3 w - - 0 1", 24},
        {"4k3/8/8/3Q4/8/8/8/4K3 w - - 0 1", 6},
        {"4k3/8/8/8/3Q4/8/8/4K3 w - - 0 1", 0},
        {"4k3/Q6R/8/8/8/8/8/4K3 w - - 0 1", 15},
        {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", -54},
        {"4k3/8/8/8/8/8/q6r/4K3 w - - 0 1", -15},
    };
    for (const Case& c : cases) EXPECT_EQ(ev()->queen_eval(setUp(c.fen)), c.score) << c.fen;
}

TEST(EvalKing, ShieldFilesAndCastling) {
    struct Case {
        const char* fen;
        int score;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1", 0},      // full shields, both -26/+26
        {"6k1/5ppp/8/8/8/6P1/5P1P/6K1 w - - 0 1", -18},  // g3: count 6
        {"1k6/ppp5/8/8/8/8/PPP5/1K6 w - - 0 1", 0},      // the a-pawn counts for b1
        {"r3k3/8/8/8/8/8/8/4K3 w - - 0 1", -38},         // -38 - 26 - 55 + 26 + 55
        {"r3k3/4p3/8/8/8/8/8/4K3 w - - 0 1", -47},       // half-open e-file: -27
        {"r3k3/8/8/8/8/8/8/4K2R w K - 0 1", 26},         // castling right kept
        {"r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1", 0},
        {"r3k3/8/8/8/8/8/8/R3K3 w Q - 0 1", 26},
        {"8/8/7k/7p/p7/8/8/4K3 w - - 0 1", -20},         // h-file king: no file to its right
        {"4k3/8/8/P7/7P/7K/8/8 w - - 0 1", 20},
        {"8/4K3/8/8/8/8/r7/4k3 w - - 0 1", 0},           // White king on rank 7
        {"8/8/8/8/8/8/2k5/r3K3 w - - 0 1", 0},           // Black king on rank 2
    };
    for (const Case& c : cases) {
        Board* b = setUp(c.fen);
        PTTe* e = entryFor(b, 1);
        EXPECT_EQ(ev()->king_safety_score(b, e), c.score) << c.fen;
    }
}

TEST(EvalMaterial, TradeTerm) {
    struct Case {
        const char* fen;
        int score;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/2N1K3 w - - 0 1", 65},
        {"2n1k3/8/8/8/8/8/8/4K3 w - - 0 1", -65},
        {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", 0},
        {"4kn2/8/8/8/8/8/8/R3K3 w - - 0 1", 65},
        {"3nkn2/8/8/8/8/8/8/R3K3 w - - 0 1", -65},
        {"r3k3/8/8/8/8/8/8/4KN2 w - - 0 1", -65},
        {"r3k3/8/8/8/8/8/8/3NKN2 w - - 0 1", 65},
        {"4kn2/8/8/8/8/8/8/R2RK3 w - - 0 1", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ev()->bad_trades(setUp(c.fen)), c.score) << c.fen;
}

TEST(EvalMaterial, DrawishEndings) {
    struct Case {
        const char* fen;
        bool drawish;
    } cases[] = {
        {"1k6/8/8/8/8/8/P7/2B1K3 w - - 0 1", true},    // a-pawn, dark bishop
        {"1k6/8/8/8/8/8/P7/3BK3 w - - 0 1", false},    // a-pawn, light bishop
        {"1k6/8/8/8/8/8/7P/3BK3 w - - 0 1", true},     // h-pawn, light bishop
        {"4k3/p7/8/8/8/8/8/1b2K3 w - - 0 1", true},    // Black a-pawn, light bishop
        {"4k3/7p/8/8/8/8/8/1b2K3 w - - 0 1", false},   // Black h-pawn, light bishop
        {"1k6/8/8/8/8/8/7P/5BBK w - - 0 1", false},    // two bishops cover both colours
        {"1k6/8/8/8/8/8/P7/2B1K1B1 w - - 0 1", true},  // two, both wrong: as wrong as one
        {"1k6/8/8/8/8/8/7P/3B1BK1 w - - 0 1", true},   // h-pawn, two light bishops
        {"4k3/p7/8/8/8/8/8/1b1bK3 w - - 0 1", true},   // Black a-pawn, two light bishops
        {"4k3/7p/8/8/8/8/8/2b1K1b1 w - - 0 1", true},  // Black h-pawn, two dark bishops
        {"4k3/7p/8/8/8/8/8/1bb1K3 w - - 0 1", false},  // one of each colour
        {"1k6/8/8/8/8/8/P7/1BB1K3 w - - 0 1", false},
        {"4k2n/8/8/8/8/8/8/R3K3 w - - 0 1", true},     // rook against knight
        {"4k2n/8/8/8/8/8/P7/R3K3 w - - 0 1", false},   // a pawn on the board
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", false},     // too much material
        {"4kbn1/8/8/8/8/8/8/3QK3 w - - 0 1", false},   // queen against minors
        {"4k1n1/8/8/8/8/8/8/2B1KB2 w - - 0 1", false}, // bishop pair against a knight
        {"r3k3/8/8/8/8/8/8/R1B1K3 w - - 0 1", true},   // five men otherwise
        {"4kb2/8/8/8/8/8/8/4KN2 w - - 0 1", true},
    };
    for (const Case& c : cases) EXPECT_EQ(ev()->drawish(setUp(c.fen)), c.drawish) << c.fen;
}

TEST(EvalTotal, WholeEvaluationOfSmallPositions) {
    struct Case {
        const char* fen;
        int score;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 0},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 521},
        {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", -521},
        {"1k6/8/8/8/8/8/P7/2B1K3 w - - 0 1", 27},      // drawish: 441 / 16
        {"4k2n/8/8/8/8/8/8/R3K3 w - - 0 1", 12},       // drawish: 201 / 16
        {"4k2n/8/8/8/8/8/P7/R3K3 w - - 0 1", 360},     // rook side +80 with a pawn
        {"4kb2/8/8/8/8/8/P7/R3K3 w - - 0 1", 348},     // the same against a bishop
        {"3qk3/8/8/8/8/8/8/R2QK3 w - - 0 1", 445},     // -75 while Black keeps a queen
        {"r2qk3/8/8/8/8/8/8/3QK3 w - - 0 1", -445},
    };
    for (const Case& c : cases) EXPECT_EQ(ev()->eval(setUp(c.fen), -100000, 100000), c.score) << c.fen;
}

TEST(EvalTotal, ColourMirrorGivesTheSameScore) {
    const char* fens[] = {
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 1",
        "r3k2r/pbppqpb1/1pn3p1/7p/1N2pPn1/1PP4N/PB1P2PP/2QRKR2 b kq - 0 1",
        "2r3k1/1p3ppp/p1n1b3/3pP3/3P4/P1NB1N2/1P3PPP/R5K1 w - - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "6k1/5p2/6p1/8/7p/8/6PP/6K1 b - - 0 1",
        "8/8/1k6/2b5/2pP4/8/5K2/8 b - - 0 1",
        "B6b/8/8/8/2K5/4k3/8/b6B w - - 0 1",
        "4k3/pp3ppp/8/3N4/8/8/PPP2PPP/4K3 w - - 0 1",
        "r6r/1b2k1bq/8/8/7B/8/8/R3K2R b KQ - 0 1",
        "2kr3r/p1ppqpb1/bn2Qnp1/3PN3/1p2P3/2N5/PPPBBPPP/R3K2R b KQ - 0 1",
        "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
        "8/8/4k3/8/2N5/8/4K3/6n1 w - - 0 1",
        // Rook pawn and bishops: the wrong-bishop draw and the KBPK verdict.
        "k7/8/8/8/8/8/7P/5BBK w - - 0 1",
        "k7/8/8/8/8/8/P7/KBB5 w - - 0 1",
        "k7/8/8/8/8/8/P7/K1B5 w - - 0 1",
        "k7/8/8/8/8/8/P7/K1B3B1 b - - 0 1",
        "7k/8/8/8/8/8/7P/5B1K w - - 0 1",
        "7k/8/8/8/8/8/4B2P/5B1K w - - 0 1",
        "7k/8/8/8/8/8/4BB1P/7K b - - 0 1",
        "1k6/8/8/8/8/8/P7/2B1K3 w - - 0 1",
        "1k6/8/8/8/8/8/P7/1BB1K3 b - - 0 1",
    };
    for (const char* fen : fens) {
        const int score = ev()->eval(setUp(fen), -100000, 100000);
        const std::string m = mirrorFEN(fen);
        EXPECT_EQ(ev()->eval(setUp(m), -100000, 100000), score) << fen << " vs " << m;
    }
}

TEST(EvalLazyExit, ExitsExactlyAtTheMargin) {
    // Endgame: partial score 500 (material), full score 521.
    Board* b = setUp("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    int before = ev()->lazyExits;
    EXPECT_EQ(ev()->eval(b, 587, 100000), 521);
    EXPECT_EQ(ev()->eval(b, -100000, 413), 521);
    EXPECT_EQ(ev()->lazyExits, before);
    EXPECT_EQ(ev()->eval(b, 588, 100000), 500);
    EXPECT_EQ(ev()->eval(b, -100000, 412), 500);
    EXPECT_EQ(ev()->lazyExits, before + 2);

    b = setUp("4k3/8/8/8/8/8/8/R3K3 b - - 0 1");
    before = ev()->lazyExits;
    EXPECT_EQ(ev()->eval(b, -413, 100000), -521);
    EXPECT_EQ(ev()->eval(b, -412, 100000), -500);
    EXPECT_EQ(ev()->lazyExits, before + 1);

    // Middle game: the partial score is material, trades, pawns and bishops.
    b = setUp("r1bqkbnr/pppppppp/2n5/8/8/8/PPPPPPPP/R1BQKBNR w KQkq - 0 1");
    ASSERT_EQ(ev()->getStage(b), 0);
    const int partial = b->stats.materialBalance + ev()->bad_trades(b) + entryFor(b, 0)->score +
                        ev()->bishop_eval(b, Eval::bishopTable[0]);
    before = ev()->lazyExits;
    ev()->eval(b, partial + 87, 100000);
    ev()->eval(b, -100000, partial - 87);
    EXPECT_EQ(ev()->lazyExits, before);
    EXPECT_EQ(ev()->eval(b, partial + 88, 100000), partial);
    EXPECT_EQ(ev()->eval(b, -100000, partial - 88), partial);
    EXPECT_EQ(ev()->lazyExits, before + 2);
}

TEST(EvalLazyExit, DrawishPositionNeverExitsEarly) {
    Board* b = setUp("1k6/8/8/8/8/8/P7/2B1K3 w - - 0 1");
    const int before = ev()->lazyExits;
    EXPECT_EQ(ev()->eval(b, 5000, 6000), 27);
    EXPECT_EQ(ev()->eval(b, -6000, -5000), 27);
    EXPECT_EQ(ev()->lazyExits, before);
}

TEST(EvalPawnHash, CachedEntryMatchesAFreshComputation) {
    const std::string fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 1";
    Board* b = setUp(fen);
    const int stage = ev()->getStage(b);
    ASSERT_EQ(b->ptt->lookup(static_cast<int>(b->zp2), stage, b->zp1), nullptr);
    const int first = ev()->eval(b, -100000, 100000);
    PTTe* cached = b->ptt->lookup(static_cast<int>(b->zp2), stage, b->zp1);
    ASSERT_NE(cached, nullptr);
    const PTTe copy = *cached;
    EXPECT_EQ(ev()->eval(b, -100000, 100000), first);

    PTTe* fresh = entryFor(b, stage);
    EXPECT_EQ(fresh->score, copy.score);
    EXPECT_EQ(fresh->info, copy.info);
    EXPECT_EQ(fresh->wPassedFiles, copy.wPassedFiles);
    EXPECT_EQ(fresh->bPassedFiles, copy.bPassedFiles);

    // A hit is used as it stands: the structure is not computed again.
    fresh->score = static_cast<int16_t>(fresh->score + 1000);
    EXPECT_EQ(ev()->eval(b, -100000, 100000), first + 1000);

    // Another stage for the same pawns misses and takes the slot over.
    EXPECT_EQ(b->ptt->lookup(static_cast<int>(b->zp2), (stage + 1) & 3, b->zp1), nullptr);
    PTTe* other = entryFor(b, (stage + 1) & 3);
    EXPECT_EQ(other->getStage(), (stage + 1) & 3);
    EXPECT_EQ(b->ptt->lookup(static_cast<int>(b->zp2), stage, b->zp1), nullptr);
    EXPECT_EQ(ev()->eval(b, -100000, 100000), first);
}

TEST(EvalPawnHash, NewGameAndSetupClearTheTable) {
    const std::string fen = "4k3/pp3ppp/8/3N4/8/8/PPP2PPP/4K3 w - - 0 1";
    Board* b = setUp(fen);
    const int score = ev()->eval(b, -100000, 100000);
    const int stage = ev()->getStage(b);
    const uint32_t zp1 = b->zp1, zp2 = b->zp2;
    b->ptt->slot(zp1)->score = static_cast<int16_t>(b->ptt->slot(zp1)->score + 500);

    setUp(fen);
    EXPECT_EQ(b->ptt->lookup(static_cast<int>(zp2), stage, zp1), nullptr);
    EXPECT_EQ(ev()->eval(b, -100000, 100000), score);

    b->ptt->slot(zp1)->score = static_cast<int16_t>(b->ptt->slot(zp1)->score + 500);
    b->initialize();
    EXPECT_EQ(b->ptt->lookup(static_cast<int>(zp2), stage, zp1), nullptr);
    setUp(fen);
    EXPECT_EQ(ev()->eval(b, -100000, 100000), score);

    // A pawnless position has both pawn keys 0: a cleared slot 0 must not match it.
    PTTe* zero = b->ptt->slot(0);
    zero->key = 0;
    zero->info = 3;
    zero->score = 777;
    const std::string bare = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";
    setUp(bare);
    EXPECT_EQ(ev()->eval(b, -100000, 100000), 521);
}

// Plain and square-weighted sums taken from the published tables: any single
// wrong or misplaced entry changes one of them.
TEST(EvalTables, PieceSquareTablesMatchTheirChecksums) {
    struct Case {
        const char* name;
        const int* table;
        int sum, weighted;
    } cases[] = {
        {"pawn 0", Eval::pawnTable[0], -45, -1571},     {"pawn 1", Eval::pawnTable[1], 51, 970},
        {"pawn 2", Eval::pawnTable[2], 230, 5045},      {"pawn 3", Eval::pawnTable[3], 258, 5671},
        {"bishop 0-1", Eval::bishopTable[0], 50, 1279}, {"bishop 2-3", Eval::bishopTable[1], 160, 5040},
        {"knight 0-1", Eval::knightTable[0], -44, -1386}, {"knight 2-3", Eval::knightTable[1], 36, 1134},
        {"rook 0", Eval::rookTable[0], 285, 3906},      {"rook 1", Eval::rookTable[1], 237, 3354},
        {"rook 2", Eval::rookTable[2], 192, 2208},      {"rook 3", Eval::rookTable[3], 120, 1380},
        {"king 0", Eval::kingTable[0], -4874, -118976}, {"king 1", Eval::kingTable[1], -1536, -38610},
        {"king 2", Eval::kingTable[2], 8, 524},         {"king 3", Eval::kingTable[3], 1152, 36288},
    };
    for (const Case& c : cases) {
        int sum = 0, weighted = 0;
        for (int s = 0; s < 64; ++s) {
            sum += c.table[s];
            weighted += s * c.table[s];
        }
        EXPECT_EQ(sum, c.sum) << c.name;
        EXPECT_EQ(weighted, c.weighted) << c.name;
    }
}
