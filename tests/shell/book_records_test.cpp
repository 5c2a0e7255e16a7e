// Book records, the on-disk binary search, the weighted draw and the book move choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "board/board.h"
#include "shell/book.h"
#include "shell/controller.h"
#include "support/capture.h"
#include "support/dral_run.h"
#include "support/test_controller.h"

using dral_test::controller;

namespace {

std::string scratch(const std::string& name) { return dral_test::processScratch("book-unit", name); }

// Writes the records in the order given, each as its 12-byte toBytes form, over a truncated file,
// then the raw tail bytes; nothing is sorted here, so callers must pass records already in
// operator< order for the lookup's binary search to find them.
void writeBook(const std::string& path, const std::vector<BookRecord>& recs, const std::string& tail = "") {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const BookRecord& r : recs) {
        unsigned char b[12];
        r.toBytes(b);
        out.write(reinterpret_cast<const char*>(b), 12);
    }
    out << tail;
}

// The constructor starts the count at 1 (checked below); this helper then overwrites it, so a
// found record can be told apart by the count it carries.
BookRecord rec(uint32_t z1, uint32_t z2, int side, int count) {
    BookRecord r(z1, z2, side);
    r.set_count(count);
    return r;
}

}  // namespace

TEST(BookRecord, FieldsOrderAndSaturation) {
    BookRecord r(0x11223344u, 0x55667788u, 1);
    EXPECT_EQ(r.get_count(), 1);
    EXPECT_EQ(r.get_side(), 1);
    // Count sits in the low 16 bits and side 1 sets bit 16: count 1 with side 1 gives 0x10001, and
    // side 2 gives just 1.
    EXPECT_EQ(r.info, 0x10001u);
    EXPECT_EQ(BookRecord(1, 2, 2).info, 1u);
    EXPECT_EQ(BookRecord(1, 2, 0).get_side(), 2);  // any other value is White
    unsigned char bytes[12];
    r.toBytes(bytes);
    // Little-endian z1, then z2, then info, four bytes each.
    const unsigned char expected[12] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0x01, 0x00, 0x01, 0x00};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 12));
    BookRecord back;
    back.fromBytes(bytes);
    EXPECT_EQ(back.z1, r.z1);
    EXPECT_EQ(back.info, r.info);

    // The count saturates: 65534 + 1 = 65535, and a further increment stays at 65535.
    r.set_count(65534);
    r.inc_count();
    EXPECT_EQ(r.get_count(), 65535);
    r.inc_count();
    EXPECT_EQ(r.get_count(), 65535);
    EXPECT_EQ(r.get_side(), 1);  // the side bit survives the saturated count
    // Only the low 16 bits are kept, so 0x12345 stores 0x2345 and bit 16 (the side) is left as it
    // was.
    r.set_count(0x12345);
    EXPECT_EQ(r.get_count(), 0x2345);
    EXPECT_EQ(r.get_side(), 1);
    // Side 2 clears bit 16, leaving 0x2345.
    r.set_side(2);
    EXPECT_EQ(r.info, 0x2345u);

    // z1 first, then z2 (unsigned), then Black before White; counts do not matter.
    struct Case {
        BookRecord a, b;
        bool less, equal;
    } cases[] = {
        {rec(1, 9, 2, 1), rec(2, 0, 1, 1), true, false},
        {rec(0x80000000u, 0, 1, 1), rec(1, 0, 1, 1), false, false},
        {rec(5, 1, 2, 1), rec(5, 0xFFFFFFFFu, 1, 1), true, false},
        {rec(5, 5, 1, 1), rec(5, 5, 2, 1), true, false},
        {rec(5, 5, 2, 1), rec(5, 5, 1, 1), false, false},
        {rec(5, 5, 2, 7), rec(5, 5, 2, 900), false, true},
    };
    // The second case shows the compare is unsigned (0x80000000 is not below 1); the last shows
    // equality ignores the count.
    for (const Case& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less) << c.a.z1 << " " << c.b.z1;
        EXPECT_EQ(c.a == c.b, c.equal);
    }
}

TEST(BookFile, BinarySearchFindsEveryRecordAndNothingElse) {
    Book book;
    const std::string path = scratch("sorted.bin");
    for (int n : {1, 2, 7, 64}) {
        std::vector<BookRecord> recs;
        // z1 rises every two records (100, 100, 110, 110, …) with side 1 before side 2 in each
        // pair, which is sorted order; for n = 7 the last z1 is 130. Count i + 1 identifies which
        // record a lookup returned.
        for (int i = 0; i < n; ++i) recs.push_back(rec(100 + 10 * (i / 2), 7, (i % 2) ? 2 : 1, i + 1));
        // Trailing bytes of a partial record are never read.
        writeBook(path, recs, "xyz");
        ASSERT_TRUE(book.setBookFile(path));
        for (int i = 0; i < n; ++i) {
            // Probed with count 1; a hit copies the stored count into the key.
            BookRecord key(recs[i].z1, recs[i].z2, recs[i].get_side());
            ASSERT_TRUE(book.lookup(key)) << n << " " << i;
            EXPECT_EQ(key.get_count(), i + 1);
            EXPECT_EQ(key.get_side(), recs[i].get_side());
        }
        // For n = 7: 99 is below the first key, 170 is past the last, 101 falls between 100 and
        // 110, and z1 100 with z2 8 matches no z2; a miss leaves the key's count at 1.
        BookRecord below(99, 7, 1), above(100 + 10 * n, 7, 2), gap(101, 7, 1), otherZ2(100, 8, 1);
        for (BookRecord* k : {&below, &above, &gap, &otherZ2}) {
            EXPECT_FALSE(book.lookup(*k));
            EXPECT_EQ(k->get_count(), 1);  // untouched
        }
    }
    // The same placement with either side: each probe finds its own record.
    writeBook(path, {rec(3, 3, 1, 5), rec(3, 3, 2, 9)});
    ASSERT_TRUE(book.setBookFile(path));
    BookRecord black(3, 3, 1), white(3, 3, 2);
    ASSERT_TRUE(book.lookup(black));
    ASSERT_TRUE(book.lookup(white));
    EXPECT_EQ(black.get_count(), 5);
    EXPECT_EQ(white.get_count(), 9);

    // Five bytes hold no whole record: the file still opens, but nothing is found.
    writeBook(path, {}, "short");
    ASSERT_TRUE(book.setBookFile(path));
    EXPECT_FALSE(book.lookup(black));
}

TEST(BookFile, OnlyRegularFilesOpen) {
    Book book;
    const std::string path = scratch("one.bin");
    writeBook(path, {rec(1, 1, 2, 1)});
    ASSERT_TRUE(book.setBookFile(path));
    const std::string dir = scratch("a-directory");
    ::mkdir(dir.c_str(), 0755);
    const std::string fifo = scratch("a-fifo");
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // A directory, a FIFO, a character device and a missing path are each refused, and the lookup
    // shows the book opened before is no longer used.
    for (const std::string& bad : {dir, fifo, std::string("/dev/zero"), scratch("missing.bin")}) {
        EXPECT_FALSE(book.setBookFile(bad)) << bad;
        BookRecord key(1, 1, 2);
        EXPECT_FALSE(book.lookup(key)) << bad;  // the earlier book is closed too
    }
}

TEST(BookDraw, WeightsPickByTheDrawModuloTheSum) {
    const std::vector<int> w = {3, 1};
    const int expected[] = {0, 0, 0, 1, 0, 0, 0, 1};
    // With a sum of 4, r mod 4 below 3 picks index 0 and 3 picks index 1, so r = 5 gives 0 and r =
    // 7 gives 1.
    for (int r = 0; r < 8; ++r) EXPECT_EQ(pickWeighted(w, r), expected[r]) << r;
    EXPECT_EQ(pickWeighted({0, 0}, 5), -1);
    EXPECT_EQ(pickWeighted({}, 5), -1);
    // 1 mod 2 = 1 passes the zero weight and lands on index 1.
    EXPECT_EQ(pickWeighted({0, 2}, 1), 1);

    // 15 bits, every value reachable, and a seed repeats its sequence.
    seedBookRandom(42);
    std::set<int> seen;
    std::vector<int> first;
    for (int i = 0; i < 400000; ++i) {
        const int v = bookRandom();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
        seen.insert(v);
        if (i < 5) first.push_back(v);
    }
    // 400000 draws reach all 32768 values, and reseeding with 42 repeats the first five.
    EXPECT_EQ(seen.size(), 32768u);
    seedBookRandom(42);
    for (int v : first) EXPECT_EQ(bookRandom(), v);
}

TEST(BookMove, CandidatesAreLegalMovesIntoTheBook) {
    Controller* c = controller();
    Board* b = c->board;
    dral_test::CaptureOut quiet;
    // The d2 pawn is pinned: d2d3 is pseudo-legal, its position is in the book, and
    // it must never be chosen; e2e3 is the one legal candidate.
    std::string fen = "4k3/8/8/b7/8/8/3PP3/4K3 w - - 0 1";
    ASSERT_TRUE(b->setupFEN(fen));
    // Fills moveStacks[0] with pseudo-legal moves, so d2d3 is listed although the a5 bishop pins
    // the pawn.
    b->gen(0, true);
    std::vector<BookRecord> recs;
    Move e2e3(0);
    for (int i = 0; i < b->moveStacks[0].count; ++i) {
        const Move m = b->moveStacks[0].moves[i];
        const std::string t = m.toString();
        if (t != "e2e3" && t != "d2d3") continue;
        if (t == "e2e3") e2e3 = m;
        b->makemove(m);
        // The key is the position after the move, with the side to move then, as lookup expects.
        recs.push_back(rec(b->get_z1_hash(), b->get_z2_hash(), b->sideToMove(), 5));
        b->takebackmove();
    }
    ASSERT_EQ(recs.size(), 2u);
    // Sorting puts the records in the order the binary search needs.
    std::sort(recs.begin(), recs.end());
    const std::string path = scratch("pinned.bin");
    writeBook(path, recs);
    ASSERT_TRUE(c->book.setBookFile(path));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(c->randomBookMove().word, e2e3.word);
    // A ply count of 0 shows randomBookMove took back every move it tried.
    EXPECT_EQ(b->getTotalHPly(), 0);  // the position is left as it was

    // Counts of 0 (a foreign book) give no move and the error line.
    for (BookRecord& r : recs) r.set_count(0);
    writeBook(path, recs);
    ASSERT_TRUE(c->book.setBookFile(path));
    dral_test::CaptureOut out;
    // All weights 0 sum to 0, so no move is drawn.
    EXPECT_TRUE(c->randomBookMove().isEmpty());
    EXPECT_EQ(out.text(), "ERROR IN randomBookMove (controller)!\n");

    // A failed open leaves no book, and the choice is again empty.
    ASSERT_FALSE(c->book.setBookFile(scratch("missing.bin")));
    EXPECT_TRUE(c->randomBookMove().isEmpty());
}

TEST(BookMove, WalksFromTheStartStayLegal) {
    Controller* c = controller();
    Board* b = c->board;
    dral_test::CaptureOut quiet;
    const std::string path = scratch("wcc40.bin");
    std::string cmd = std::string("createbook ") + DRAL_TEST_DATA + "/wcc_first40.pgn " + path + " 30";
    c->processCommand(cmd);
    ASSERT_TRUE(c->book.setBookFile(path));
    seedBookRandom(7);
    int positions = 0, walks = 0;
    std::set<uint32_t> distinct;
    while (positions < 200) {
        // Caps the walks at 399 so a book that rarely yields moves fails instead of looping.
        ASSERT_LT(++walks, 400);
        b->initialize();
        b->gen(0, true);
        for (;;) {
            const Move m = c->randomBookMove();
            // An empty move means the position has left the book, which ends this walk.
            if (m.isEmpty()) break;
            bool listed = false;
            // Each book move must be one the board generated for the current position, and the
            // position after it must be legal.
            for (int i = 0; i < b->moveStacks[0].count; ++i) listed |= b->moveStacks[0].moves[i].word == m.word;
            ASSERT_TRUE(listed) << m.toString();
            b->makemove(m);
            ASSERT_TRUE(b->positionLegal()) << m.toString();
            b->gen(0, true);
            distinct.insert(b->get_z1_hash());
            ++positions;
        }
    }
    // Distinct z1 hashes of the positions reached; more than 30 shows the draws do not keep taking
    // one line.
    EXPECT_GT(distinct.size(), 30u);  // the draw spreads over the book
}
