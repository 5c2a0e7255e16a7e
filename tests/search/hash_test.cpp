// Transposition and pawn hash tables: sizing, key tables, probing and replacement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "support/capture.h"

namespace {

TEST(HashKeys, FixedGeneratorAndTables) {
    KeyGen g;
    EXPECT_EQ(g.next(), 0xFA7414B0u);
    EXPECT_EQ(g.next(), 0x013FC01Cu);
    EXPECT_EQ(g.next(), 0xE27A7DC5u);
    EXPECT_EQ(g.next(), 0x22779A69u);
    Board::getHandle();
    // The first four draws: z1 White, z1 Black, z2 White, z2 Black of piece code 0 on a8.
    EXPECT_EQ(keyHalf(positionKeyPairs[0][0][0], LOW_KEY), 0xFA7414B0u);
    EXPECT_EQ(keyHalf(positionKeyPairs[1][0][0], LOW_KEY), 0x013FC01Cu);
    EXPECT_EQ(keyHalf(positionKeyPairs[0][0][0], HIGH_KEY), 0xE27A7DC5u);
    EXPECT_EQ(keyHalf(positionKeyPairs[1][0][0], HIGH_KEY), 0x22779A69u);
    EXPECT_EQ(keyHalf(pawnKeyPairs[0][0], LOW_KEY), 0xFD383105u);
    // A second pair of tables draws the same keys: nothing depends on what was built before.
    std::vector<uint64_t> keys(&positionKeyPairs[0][0][0], &positionKeyPairs[0][0][0] + 2 * 7 * 64);
    std::vector<uint64_t> pawnKeys(&pawnKeyPairs[0][0], &pawnKeyPairs[0][0] + 2 * 64);
    dral_test::CaptureOut capture;
    Hash h(16384, 4);
    PHash ph(12288);
    EXPECT_EQ(capture.text(), "Allocating  16 kBytes for hash ... OK\nAllocating  12 kBytes for pawn hash ... OK\n");
    EXPECT_EQ(std::vector<uint64_t>(&positionKeyPairs[0][0][0], &positionKeyPairs[0][0][0] + 2 * 7 * 64), keys);
    EXPECT_EQ(std::vector<uint64_t>(&pawnKeyPairs[0][0], &pawnKeyPairs[0][0] + 2 * 64), pawnKeys);
}

TEST(HashSizing, PowersOfTwoWithinTheBounds) {
    struct {
        long long bytes;
        int tt, ptt;
    } cases[] = {
        {0, 1024, 1024},
        {12287, 1024, 1024},
        {12288, 1024, 1024},
        {16383, 1024, 1365 > 1024 ? 1024 : 1024},
        {16384, 1024, 1024},
        {24576, 1024, 2048},
        {32768, 2048, 2048},
        {4000000, 131072, 262144},
        {20000000, 1048576, 1048576},
        {1LL << 31, 1 << 26, 1 << 27},  // past 2 GB: 64-bit sizing, the caps hold
        {1LL << 40, 1 << 26, 1 << 27},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Hash::entriesFor(c.bytes), c.tt) << c.bytes;
        EXPECT_EQ(PHash::entriesFor(c.bytes), c.ptt) << c.bytes;
    }
    Board* b = Board::getHandle();
    EXPECT_EQ(b->tt->getMaxEntries(), 1048576);
    EXPECT_EQ(b->tt->getSize(), 16LL * 1048576);
    EXPECT_EQ(b->tt->getMaxRehash(), 4);
    EXPECT_EQ(b->ptt->getMaxEntries(), 262144);
    EXPECT_EQ(b->ptt->getSize(), 12LL * 262144);
}

class HashTable : public ::testing::Test {
protected:
    void SetUp() override {
        dral_test::CaptureOut quiet;
        h = new Hash(16384, 4);
        h->clear();
    }
    void TearDown() override { delete h; }
    TTe entry(uint32_t lock, int depth, int age, int score, int move) {
        TTe e(static_cast<int>(lock), depth, 2, 15, 0);
        e.setSpecial(depth, 2, 15, 0, age, TT_LOWER);
        e.score = score;
        e.move = move;
        return e;
    }
    Hash* h = nullptr;
};

TEST_F(HashTable, LookupByDraftAndQualifier) {
    TTe probe(0x1234, 16, 2, 15, 0);
    EXPECT_FALSE(h->lookup(probe, 100));
    ASSERT_TRUE(h->insert(entry(0x1234, 48, 0, 77, 0x0102), 100, 0));
    TTe deep(0x1234, 64, 2, 15, 0);
    deep.score = -5;
    ASSERT_TRUE(h->lookup(deep, 100));
    EXPECT_EQ(deep.move, 0x0102);
    EXPECT_EQ(deep.getType(), TT_MOVE_ONLY);
    EXPECT_EQ(deep.getDepth(), 64);
    EXPECT_EQ(deep.score, -5);
    for (int d : {48, 16}) {
        TTe shallow(0x1234, d, 2, 15, 0);
        ASSERT_TRUE(h->lookup(shallow, 100));
        EXPECT_EQ(shallow.score, 77);
        EXPECT_EQ(shallow.getType(), TT_LOWER);
        EXPECT_EQ(shallow.getDepth(), 48);
    }
    // Same z2, another side, castle state or en-passant file: no hit.
    TTe otherSide(0x1234, 16, 1, 15, 0), otherCastle(0x1234, 16, 2, 3, 0), otherEp(0x1234, 16, 2, 15, 19);
    EXPECT_FALSE(h->lookup(otherSide, 100));
    EXPECT_FALSE(h->lookup(otherCastle, 100));
    EXPECT_FALSE(h->lookup(otherEp, 100));
    TTe aFile(0x1234, 16, 2, 15, 16);  // a-file square: same qualifier as none
    EXPECT_TRUE(h->lookup(aFile, 100));
    EXPECT_EQ(TTe(1, 0, 2, 0, 0).info, 0x80u);
}

// Every field in its bits and read back alone: a field that overlaps another shows here.
TEST(TTeInfo, FieldsPackedAndReadBack) {
    TTe e(7, 1, BLACK, 0, 0);
    e.setSpecial(0xABC, WHITE, 0x9, SQ_E3, 0x5D, TT_UPPER);
    EXPECT_EQ(e.info, 0x5DABC3CCu);
    EXPECT_EQ(e.qualifier(), 0xCC);
    EXPECT_EQ(e.getType(), TT_UPPER);
    EXPECT_EQ(e.getDepth(), 0xABC);
    EXPECT_EQ(e.getAge(), 0x5D);
    EXPECT_EQ(TTe(7, 0xABC, WHITE, 0x9, SQ_E3).info, 0x00ABC0CCu);
}

TEST_F(HashTable, ReplacementRules) {
    const int z1 = 500;
    h->insert(entry(11, 32, 5, 0, 1), z1, 5);
    h->insert(entry(12, 16, 5, 0, 2), z1, 5);
    h->insert(entry(13, 16, 5, 0, 3), z1, 5);
    h->insert(entry(14, 48, 5, 0, 4), z1, 5);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(h->table[z1 + i].lock, static_cast<uint32_t>(11 + i));
    // No free slot, no match, no older age: the first of the shallowest goes.
    h->insert(entry(99, 20, 5, 0, 9), z1, 5);
    EXPECT_EQ(h->table[z1 + 1].lock, 99u);
    EXPECT_EQ(h->table[z1 + 2].lock, 13u);
    // An older age is replaced even when it is deeper.
    h->table[z1 + 3].info = (h->table[z1 + 3].info & 0x00FFFFFFu) | 2u << 24;
    h->insert(entry(98, 8, 5, 0, 8), z1, 5);
    EXPECT_EQ(h->table[z1 + 3].lock, 98u);
    // The same position at a smaller draft is overwritten in place.
    h->insert(entry(11, 40, 5, 7, 7), z1, 5);
    EXPECT_EQ(h->table[z1].move, 7);
    // The run wraps at the end of the table.
    h->insert(entry(55, 16, 0, 0, 5), h->mask, 0);
    h->insert(entry(56, 16, 0, 0, 6), h->mask, 0);
    EXPECT_EQ(h->table[0].lock, 56u);
    h->maxRehash = 0;
    EXPECT_FALSE(h->insert(entry(57, 16, 0, 0, 6), 0, 0));
}

TEST(PawnHash, OneSlotPerStructureAndStage) {
    dral_test::CaptureOut quiet;
    PHash ph(12288);
    // A new table holds nothing, not even for the pawnless keys 0.
    EXPECT_EQ(ph.lookup(0, 0, 0), nullptr);
    PTTe* e = ph.slot(5);
    e->key = 77;
    e->info = 2;
    e->score = -12;
    EXPECT_EQ(ph.lookup(77, 2, 5), e);
    EXPECT_EQ(ph.lookup(77, 1, 5), nullptr);
    EXPECT_EQ(ph.lookup(78, 2, 5), nullptr);
    EXPECT_EQ(ph.lookup(77, 2, 5 + 1024), e);  // same slot
    EXPECT_EQ(e->getStage(), 2);
    // A cleared table forgets everything, slot 0 included.
    PTTe* zero = ph.slot(0);
    zero->key = 0;
    zero->info = 0;
    zero->score = 33;
    EXPECT_EQ(ph.lookup(0, 0, 0), zero);
    EXPECT_EQ(dral_test::captureOf([&] { ph.clear(); }), "Clearing PHash ... OK.\n");
    EXPECT_EQ(ph.lookup(0, 0, 0), nullptr);
    EXPECT_EQ(ph.lookup(77, 2, 5), nullptr);
}

}  // namespace
