// Perft counts of tests/data/perft.tsv: every row up to DRAL_PERFT_LIMIT nodes
// (10 million by default).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "search/search.h"
#include "support/capture.h"

namespace {

struct PerftRow {
    std::string name;
    std::string fen;
    int depth;
    uint64_t nodes;
};

std::vector<PerftRow> loadRows() {
    uint64_t limit = 10000000;
    if (const char* env = std::getenv("DRAL_PERFT_LIMIT")) limit = std::strtoull(env, nullptr, 10);
    std::vector<PerftRow> rows;
    std::ifstream in(std::string(DRAL_TEST_DATA) + "/perft.tsv");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream cols(line);
        PerftRow r;
        std::string depth, nodes;
        if (!std::getline(cols, r.name, '\t') || !std::getline(cols, r.fen, '\t') ||
            !std::getline(cols, depth, '\t') || !std::getline(cols, nodes, '\t'))
            continue;
        r.depth = std::stoi(depth);
        r.nodes = std::stoull(nodes);
        if (r.nodes <= limit) rows.push_back(r);
    }
    return rows;
}

// Test logs name the row, not a byte dump of the struct.
void PrintTo(const PerftRow& r, std::ostream* os) { *os << r.name << " depth " << r.depth; }

class PerftTable : public ::testing::TestWithParam<PerftRow> {};

TEST_P(PerftTable, CountsLeaves) {
    const PerftRow& row = GetParam();
    Board* b = Board::getHandle();
    std::string fen = row.fen;
    ASSERT_TRUE(b->setupFEN(fen)) << row.fen;
    const uint32_t z1 = b->z1, z2 = b->z2;
    Search s(b);
    s.nodes = 0;
    s.perft(row.depth, 0);
    EXPECT_EQ(s.nodes, row.nodes) << row.name << " depth " << row.depth;
    EXPECT_EQ(b->z1, z1);
    EXPECT_EQ(b->z2, z2);
}

INSTANTIATE_TEST_SUITE_P(Perft, PerftTable, ::testing::ValuesIn(loadRows()),
                         [](const ::testing::TestParamInfo<PerftRow>& row) {
                             return row.param.name + "_d" + std::to_string(row.param.depth);
                         });

TEST(PerftEdges, DepthZeroCountsTheRoot) {
    Board* b = Board::getHandle();
    b->initialize();
    Search s(b);
    s.nodes = 0;
    s.perft(0, 0);
    EXPECT_EQ(s.nodes, 1u);
}

TEST(PerftEdges, MateAndStalemateHaveNoLeaves) {
    Board* b = Board::getHandle();
    Search s(b);
    for (std::string fen : {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {
        ASSERT_TRUE(b->setupFEN(fen));
        for (int depth = 1; depth <= 3; ++depth) {
            s.nodes = 0;
            s.perft(depth, 0);
            EXPECT_EQ(s.nodes, 0u) << fen << " depth " << depth;
        }
    }
}

TEST(PerftEdges, RefusesDepthsOutsideTheLists) {
    Board* b = Board::getHandle();
    b->initialize();
    Search s(b);
    s.nodes = 7;
    s.perft(-1, 0);
    EXPECT_EQ(s.nodes, 7u);
    s.perft(2, MAX_PLY - 1);  // would need list MAX_PLY
    EXPECT_EQ(s.nodes, 7u);
    const std::string out = dral_test::captureOf([&] {
        s.run_perft(-3);
        s.run_perft(MAX_PLY + 1);
    });
    EXPECT_EQ(out.find("NODES "), std::string::npos) << out;
    EXPECT_EQ(b->plyCount, 0);
}

TEST(PerftEdges, RunPerftPrintsCountAndRate) {
    Board* b = Board::getHandle();
    b->initialize();
    Search s(b);
    std::string out = dral_test::captureOf([&] { s.run_perft(3); });
    EXPECT_NE(out.find("PERFT ... DEPTH = 3\n\nNODES       = 8902\nTIME USED   = "), std::string::npos) << out;
    EXPECT_NE(out.find("NODES/SEC   = "), std::string::npos);
    // Too fast to measure: the rate is 0, not a division by zero.
    out = dral_test::captureOf([&] { s.run_perft(1); });
    if (out.find("TIME USED   = 0\n") != std::string::npos) {
        EXPECT_NE(out.find("NODES/SEC   = 0\n"), std::string::npos) << out;
    }
}

// Set-up positions whose en-passant field no double step can have left, or
// whose en-passant capture opens a line to the own king. Counts: Stockfish 15.1,
// "go perft N".
TEST(PerftEdges, SetUpEnPassantCountsAsStockfish) {
    struct {
        const char* what;
        const char* fen;
        uint64_t depth1, depth4;
    } cases[] = {
        {"ep square holds the capturing side's king", "8/8/8/8/4pP2/5k2/8/K7 b - f3 0 1", 8, 1586},
        {"ep square holds an enemy knight", "8/8/8/8/4pP2/5N2/8/K6k b - f3 0 1", 3, 1420},
        {"ep square on the first rank", "4k3/8/8/8/8/8/8/r3K3 w - c1 0 1", 3, 6116},
        {"ep square on the last rank", "R3k3/8/8/8/8/8/8/4K3 b - c8 0 1", 3, 6116},
        {"no pawn beyond the ep square", "8/8/8/8/2k5/8/3P4/4K3 b - d3 0 1", 7, 1871},
        {"the pawn's start square is taken", "4k3/3p4/8/3pP3/8/8/8/4K3 w - d6 0 1", 6, 1917},
        {"a plain ep square stays", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 7, 1786},
        {"evasion: taking the checking pawn bares the king", "8/8/8/K4k2/5pPp/7B/8/8 b - g3 0 1", 6, 3517},
        {"evasion: the interposing capture bares the king", "k7/4b3/8/2KpP2r/8/8/8/8 w - d6 0 1", 5, 13624},
    };
    Board* b = Board::getHandle();
    Search s(b);
    for (const auto& c : cases) {
        std::string fen = c.fen;
        bool ok = false;
        dral_test::captureOf([&] { ok = b->setupFEN(fen); });
        ASSERT_TRUE(ok) << c.what;
        s.nodes = 0;
        s.perft(1, 0);
        EXPECT_EQ(s.nodes, c.depth1) << c.what;
        s.nodes = 0;
        s.perft(4, 0);
        EXPECT_EQ(s.nodes, c.depth4) << c.what;
    }
}

}  // namespace
