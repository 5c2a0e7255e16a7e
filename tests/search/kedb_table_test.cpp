#include "support/capture.h"
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "board/board.h"
#include "search/kedb.h"
#include "support/dral_run.h"
#include "support/position.h"

namespace {

using CaptureOut = dral_test::CaptureOut;

using dral_test::setUp;

std::string builtFile() { return std::string(DRAL_BUILD_DIR) + "/kedb.kpk"; }

bool bitOf(const std::vector<uint32_t>& t, int index) { return (t[index >> 5] >> (index & 31)) & 1u; }

// A table file's words, little-endian word by word.
std::vector<uint32_t> wordsOf(const std::string& bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = uint8_t(bytes[4 * i]) | uint8_t(bytes[4 * i + 1]) << 8 | uint8_t(bytes[4 * i + 2]) << 16 |
                   uint32_t(uint8_t(bytes[4 * i + 3])) << 24;
    return words;
}

// One run of the generator for the whole group: it takes a moment and writes a file.
struct Generated {
    std::string output;
    bool result = false;
    std::string path = std::string(DRAL_BUILD_DIR) + "/kedb_table_test.kpk";
    std::vector<uint32_t> table = std::vector<uint32_t>(8192);
};

const Generated& generated() {
    static Generated* g = nullptr;
    if (!g) {
        g = new Generated;
        KEDB* k = KEDB::getHandle();
        std::vector<uint32_t> saved(k->table, k->table + 8192);
        {
            CaptureOut out;
            g->result = k->create_kpk_db(g->path.c_str());
            g->output = out.text();
        }
        std::memcpy(g->table.data(), k->table, sizeof(k->table));
        std::memcpy(k->table, saved.data(), sizeof(k->table));
    }
    return *g;
}

TEST(KedbIndex, NormalisesAllFourCases) {
    struct Case {
        const char* fen;
        int index;
    };
    const Case cases[] = {
        // White pawn on e: files mirrored (d1, d8, d2).
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 1 | 59 << 1 | 3 << 7 | 27 << 13},
        // Black pawn on d: ranks mirrored, Black is the pawn side and not to move.
        {"3k4/3p4/8/8/8/8/8/3K4 w - - 0 1", 0 | 59 << 1 | 3 << 7 | 27 << 13},
        // White pawn on a-d: unchanged.
        {"4k3/8/8/8/8/8/1P6/K7 b - - 0 1", 0 | 56 << 1 | 4 << 7 | 25 << 13},
        // Black pawn on e-h: turned by 180 degrees (g2 -> b7, h1 -> a8, a8 -> h1).
        {"k7/8/8/8/8/8/6p1/7K w - - 0 1", 0 | 63 << 1 | 0 << 7 | (4 + 1) << 13},
    };
    for (const Case& c : cases) {
        Board* b = setUp(c.fen);
        EXPECT_EQ(KEDB::getHandle()->kpk_index(b), c.index) << c.fen;
    }
    EXPECT_EQ(cases[0].index, 221687);
    EXPECT_EQ(cases[1].index, 221686);
}

TEST(KedbIndex, SmallHelpers) {
    EXPECT_EQ(KEDB::dist(0, 63), 7);
    EXPECT_EQ(KEDB::dist(52, 44), 1);
    EXPECT_EQ(KEDB::dist(52, 38), 2);
    EXPECT_EQ(KEDB::lh_pos(51), 27);  // d2
    EXPECT_EQ(KEDB::lh_pos(8), 4);    // a7
    EXPECT_EQ(KEDB::lh_pos(12), 4);   // e7 shares a's slot: the file is taken modulo 4
    EXPECT_EQ(KEDB::mirror_45(52), 12);
}

TEST(KedbGenerator, CheckFiguresAndFile) {
    const Generated& g = generated();
    ASSERT_TRUE(g.result);
    const char* figures[] = {
        "Legal Positions: 165676\n",         "Won Positions after Phase 0 = 12750\n",
        "Phase = 1 ... Black To Move\n",     "Phase = 2 ... White To Move\n",
        "WTM -- Legal Positions = 163328\n", "WTM -- Draws           = 38368\n",
        "BTM -- Legal Positions = 168024\n", "BTM -- Draws           = 70420\n",
        "Writing data ... OK\n\n",
    };
    for (const char* f : figures) EXPECT_NE(g.output.find(f), std::string::npos) << f << "\n" << g.output;

    std::string bytes = dral_test::readFile(g.path);
    ASSERT_EQ(bytes.size(), 32768u);
    EXPECT_EQ(bytes[0] & 1, 0);  // index 0 is no position
    EXPECT_TRUE(bitOf(g.table, 221687));
    EXPECT_FALSE(bitOf(g.table, 221686));
    // The file is the table, little-endian word by word.
    const std::vector<uint32_t> words = wordsOf(bytes);
    for (int i = 0; i < 8192; ++i) ASSERT_EQ(words[i], g.table[i]) << "word " << i;
    // The file the build made comes from the same generator.
    EXPECT_EQ(dral_test::readFile(builtFile()), bytes);

    // Wins + draws = legal per side: count the set bits per side.
    int wins[2] = {0, 0};
    for (int i = 0; i < (1 << 18); ++i) wins[i & 1] += bitOf(g.table, i);
    EXPECT_EQ(2 * wins[1], 163328 - 38368);
    EXPECT_EQ(2 * wins[0], 168024 - 70420);
    std::remove(g.path.c_str());
}

TEST(KedbGenerator, LeavesAConsistentScratchPosition) {
    generated();
    // The generator ran on the global Board: its keys must match its men.
    Board* b = Board::getHandle();
    ByteBoard bb;
    b->initByteBoardFromBitBoards(bb);
    EXPECT_EQ(b->z1, b->getTT()->z1_value(bb.piece, bb.color));
    EXPECT_EQ(b->zp1, b->getPTT()->zp1_value(bb.piece, bb.color));
    EXPECT_EQ(b->plyCount, 1);
    EXPECT_EQ(b->historyBase, 1);
    EXPECT_EQ(b->castle, 0);
}

// On the table the build made, which the generator's test finds equal to the
// generator's own: one more run of the generator would cost much in the sanitizer build.
TEST(KedbProbe, KnownPositions) {
    const std::vector<uint32_t> built = wordsOf(dral_test::readFile(builtFile()));
    ASSERT_EQ(built.size(), 8192u);
    KEDB* k = KEDB::getHandle();
    std::vector<uint32_t> saved(k->table, k->table + 8192);
    std::memcpy(k->table, built.data(), sizeof(k->table));
    struct Case {
        const char* fen;
        bool won;
    };
    const Case cases[] = {
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", true},   // king on the sixth in front of its pawn
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", true},
        {"8/8/8/8/4p3/4k3/8/4K3 w - - 0 1", true},   // the same for Black, ranks mirrored
        {"8/8/8/8/5p2/5k2/8/5K2 b - - 0 1", true},   // and on the h-side, turned by 180 degrees
        {"4K3/8/8/8/8/4k3/4p3/8 b - - 0 1", true},   // Black pawn about to queen
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", true},   // index 221,687
        {"3k4/3p4/8/8/8/8/8/3K4 w - - 0 1", false},  // index 221,686
        {"8/8/8/8/8/8/k3P3/4K3 b - - 0 1", true},    // the defender cannot catch the pawn
        {"8/8/8/8/8/8/3kP3/7K b - - 0 1", false},    // Kxe2
        {"k7/8/8/8/8/8/P7/K7 w - - 0 1", false},     // rook pawn, defender in the corner
        {"7k/8/8/8/8/8/7P/7K w - - 0 1", false},
        {"4k3/4P3/4K3/8/8/8/8/8 b - - 0 1", false},  // stalemate
        {"4k3/4P3/4K3/8/8/8/8/8 w - - 0 1", true},   // Kd6 Kf7 Kd7 and the pawn queens
        {"2k5/2P5/2K5/8/8/8/8/8 w - - 0 1", true},   // Kb6 or Kd6, then the king covers c8
        {"2k5/2P5/2K5/8/8/8/8/8 b - - 0 1", false},  // no legal move: stalemate
        {"8/1k1P4/3K4/8/8/8/8/8 w - - 0 1", true},   // d8=Q, the defender is two squares away
        {"3k4/8/3K4/3P4/8/8/8/8 w - - 0 1", true},
        {"8/3k4/8/3K4/3P4/8/8/8 w - - 0 1", false},  // the defender has the opposition
        {"8/3k4/8/3K4/3P4/8/8/8 b - - 0 1", true},
    };
    for (const Case& c : cases) {
        Board* b = setUp(c.fen);
        EXPECT_EQ(k->probe(b), c.won) << c.fen;
    }
    std::memcpy(k->table, saved.data(), sizeof(k->table));
}

TEST(KedbFile, ReadsTheWholeTableAsLittleEndianWords) {
    KEDB* k = KEDB::getHandle();
    const std::string path = std::string(DRAL_BUILD_DIR) + "/kedb_words_test.kpk";
    std::string bytes(32768, '\0');
    const char first[4] = {'\x01', '\x02', '\x03', '\x04'};
    std::copy(first, first + 4, bytes.begin());
    bytes[32764] = '\xff';
    bytes[32767] = '\x80';
    dral_test::writeFile(path, bytes);
    // One word past the table stays untouched.
    std::vector<uint32_t> tab(8193, 0x55555555u);
    {
        CaptureOut out;
        EXPECT_TRUE(k->read_db_file(path.c_str(), tab.data()));
        EXPECT_EQ(out.text(), "Loading " + path + " ... OK\n\n");
    }
    EXPECT_EQ(tab[0], 0x04030201u);
    EXPECT_EQ(tab[1], 0u);
    EXPECT_EQ(tab[8191], 0x800000FFu);
    EXPECT_EQ(tab[8192], 0x55555555u);
    std::remove(path.c_str());
    // Files of any other size, directories and FIFOs end the process at start-up
    // (the end-to-end start-up tests).
}

// Only a new or a regular file is written: a FIFO (whose open would wait for a
// reader), a directory or a device is refused at once and left as it was.
TEST(KedbFile, SaveReportsFailure) {
    KEDB* k = KEDB::getHandle();
    std::vector<uint32_t> tab(8192, 0);
    const std::string dir = dral_test::makeScratchDir("kedb-save", false);
    const std::string fifo = dir + "/fifo.kpk", sub = dir + "/dir.kpk";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    for (const std::string& bad : {std::string("/nonexistent-dir/kedb.kpk"), fifo, sub, std::string("/dev/null")}) {
        CaptureOut out;
        EXPECT_FALSE(k->save_db(bad.c_str(), tab.data())) << bad;
        EXPECT_EQ(out.text(), "Writing data ... \nERROR in kedb\nCouldn't open " + bad + "\n");
    }
    struct stat st;
    EXPECT_TRUE(::stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(::stat(sub.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

}  // namespace
