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

namespace {

struct PerftRow {
    std::string name;
    std::string fen;
    int depth;
    uint64_t nodes;
};

std::vector<PerftRow> loadRows() {
    // Rows whose expected count is above the limit are left out. DRAL_PERFT_LIMIT is read with
    // strtoull, so a value with no leading digits gives 0 and keeps only rows expecting 0 nodes.
    uint64_t limit = 10000000;
    if (const char* env = std::getenv("DRAL_PERFT_LIMIT")) limit = std::strtoull(env, nullptr, 10);
    std::vector<PerftRow> rows;
    std::ifstream in(std::string(DRAL_TEST_DATA) + "/perft.tsv");
    std::string line;
    // The first line is the column header and is never parsed as a row.
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream cols(line);
        PerftRow r;
        std::string depth, nodes;
        // A line with fewer than four tab-separated columns is skipped. Anything after the fourth
        // column is ignored.
        if (!std::getline(cols, r.name, '\t') || !std::getline(cols, r.fen, '\t') ||
            !std::getline(cols, depth, '\t') || !std::getline(cols, nodes, '\t'))
            continue;
        r.depth = std::stoi(depth);
        r.nodes = std::stoull(nodes);
        // For example, a row expecting 8902 nodes is kept under the default limit of 10,000,000.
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
    // Both hash words are saved here because perft makes and unmakes every move, so afterwards the
    // board must match the position it started from.
    const uint32_t z1 = b->z1, z2 = b->z2;
    Search s(b);
    // Search::nodes adds up across calls, so it is zeroed before every count.
    s.nodes = 0;
    s.perft(row.depth, 0);
    EXPECT_EQ(s.nodes, row.nodes) << row.name << " depth " << row.depth;
    EXPECT_EQ(b->z1, z1);
    EXPECT_EQ(b->z2, z2);
}

// Each kept row becomes its own test, named by row name and depth, such as "name_d3". gtest needs
// these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Perft, PerftTable, ::testing::ValuesIn(loadRows()),
                         [](const ::testing::TestParamInfo<PerftRow>& info) {
                             return info.param.name + "_d" + std::to_string(info.param.depth);
                         });

// At depth 0 the root itself is the one leaf counted.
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
    // In both positions Black is to move and has no legal move, so no depth from 1 to 3 may add a
    // leaf.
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
    // The count starts at 7 so that any counting by a refused call would show up as a change.
    s.nodes = 7;
    s.perft(-1, 0);
    EXPECT_EQ(s.nodes, 7u);
    // Starting at ply MAX_PLY - 1 with depth 2 would reach ply MAX_PLY.
    s.perft(2, MAX_PLY - 1);  // would need list MAX_PLY
    EXPECT_EQ(s.nodes, 7u);
    // Out-of-range depths given to run_perft must print no NODES line, and plyCount must stay 0,
    // so no move was left on the board.
    testing::internal::CaptureStdout();
    s.run_perft(-3);
    s.run_perft(MAX_PLY + 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("NODES "), std::string::npos) << out;
    EXPECT_EQ(b->plyCount, 0);
}

TEST(PerftEdges, RunPerftPrintsCountAndRate) {
    Board* b = Board::getHandle();
    b->initialize();
    Search s(b);
    testing::internal::CaptureStdout();
    s.run_perft(3);
    std::string out = testing::internal::GetCapturedStdout();
    // 8902 is the well-known leaf count of the start position at depth 3.
    EXPECT_NE(out.find("PERFT ... DEPTH = 3\n\nNODES       = 8902\nTIME USED   = "), std::string::npos) << out;
    EXPECT_NE(out.find("NODES/SEC   = "), std::string::npos);
    // Too fast to measure: the rate is 0, not a division by zero.
    testing::internal::CaptureStdout();
    s.run_perft(1);
    out = testing::internal::GetCapturedStdout();
    // Depth 1 can finish within the timer's resolution. Only when the time shows 0 is the rate
    // checked to print as 0.
    if (out.find("TIME USED   = 0\n") != std::string::npos) {
        EXPECT_NE(out.find("NODES/SEC   = 0\n"), std::string::npos) << out;
    }
}

}  // namespace
