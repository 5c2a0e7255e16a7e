// The opening book: sorted 12-byte records (z1, z2, count and side), probed on
// disk by binary search, and the writer that builds such a file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "board/move.h"
#include "shell/basic_stuff.h"

class BookRecord {
public:
    BookRecord() : z1(0), z2(0), info(0) {}
    BookRecord(uint32_t key1, uint32_t key2, int side) : z1(key1), z2(key2), info(0) {
        set_count(1);
        set_side(side);
    }
    BookRecord(const BookRecord&) = default;
    BookRecord& operator=(const BookRecord&) = default;

    int get_count() const { return static_cast<int>(info & COUNT_MASK); }
    void set_count(int n) { info = (info & ~COUNT_MASK) | (static_cast<uint32_t>(n) & COUNT_MASK); }
    void inc_count() {
        if ((info & COUNT_MASK) != COUNT_MASK) ++info;
    }
    int get_side() const { return (info & BLACK_TO_MOVE) ? BLACK : WHITE; }
    void set_side(int side) {
        if (side == BLACK)
            info |= BLACK_TO_MOVE;
        else
            info &= ~BLACK_TO_MOVE;
    }

    // The count takes no part in comparisons.
    bool operator==(const BookRecord& o) const { return z1 == o.z1 && z2 == o.z2 && get_side() == o.get_side(); }
    bool operator<(const BookRecord& o) const {
        if (z1 != o.z1) return z1 < o.z1;
        if (z2 != o.z2) return z2 < o.z2;
        return get_side() < o.get_side();
    }

    // The file form: three little-endian words, whatever the host's byte order.
    void toBytes(unsigned char out[12]) const;
    void fromBytes(const unsigned char in[12]);

    uint32_t z1;
    uint32_t z2;
    uint32_t info;  // bits 0-15 count, bit 16 set = Black to move

private:
    static constexpr uint32_t COUNT_MASK = 0xFFFFu;
    static constexpr uint32_t BLACK_TO_MOVE = 0x10000u;
};

constexpr int BOOK_RECORD_SIZE = 12;

class Book {
public:
    Book() = default;
    ~Book() { close(); }
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    // Closes the open file and opens the named one; only a regular file opens.
    bool setBookFile(const std::string& name);
    // A book out of use is no file the engine reads.
    void close();
    // True when a record equal to key is in the file; its count is then copied into key.
    bool lookup(BookRecord& key);
    // The search over record numbers lo..hi (inclusive).
    bool binarySearch(BookRecord& key, long long lo, long long hi);

private:
    int fd = -1;
    ReadHold hold;  // no writer writes over the book in use
};

// Opens the book file `name` for createBook, its text kept until the book is
// written, so that it is known and judged before any game is read. False when it
// cannot be opened, said on standard output as createBook says it.
bool openBookFile(const std::string& name, OutFile& out);
// Sorts the records, merges equal ones into counts and writes them to `out`, the
// book file `name` as openBookFile opened it, emptied only now. Progress goes to
// standard output only. False when the file cannot be written.
bool createBook(const std::string& name, std::vector<BookRecord>& records, OutFile& out);
// Whether createBook may write the file, tested before any game is read; when not,
// says so on standard output as createBook does.
bool bookFileWritable(const std::string& name);

// The book's move draw: 15 bits, 0..32767, uniform. Seeded once from the clock
// at start-up; tests may seed it to get a known sequence.
void seedBookRandom(uint32_t seed);
int bookRandom();

// The weighted choice among book candidates for a draw r (0..32767): the index
// picked, or -1 when the weights sum to 0 or there are none.
int pickWeighted(const std::vector<int>& weights, int r);

