// Transposition table, the position-key tables z1/z2, and the table memory that
// the pawn hash shares.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <type_traits>

#include "board/move.h"

// A key pair's halves: z1's key (zp1's) in the low one, at LOW_KEY, z2's (zp2's) in the
// high one.
constexpr int LOW_KEY = 0, HIGH_KEY = 32;
constexpr uint32_t keyHalf(uint64_t pair, int half) { return static_cast<uint32_t>(pair >> half); }

// The fixed key generator. Its start values and drawing order are part of the
// opening-book format: change them and every book becomes unreadable.
struct KeyGen {
    uint32_t x = 0x12341234u;
    uint32_t y = 0xAFFEFADEu;
    uint32_t next() {
        x = 18000u * (x & 0xFFFFu) + (x >> 16);
        y = 30903u * (y & 0xFFFFu) + (y >> 16);
        return (x & 0xFFFFu) << 16 | (y & 0xFFFFu);
    }
    // The next four draws as a man's key pairs, White's and Black's: drawn the low key
    // of White, of Black, then the high key of White, of Black.
    void nextPairs(uint64_t& white, uint64_t& black) {
        const uint32_t lowWhite = next(), lowBlack = next(), highWhite = next(), highBlack = next();
        white = lowWhite | static_cast<uint64_t>(highWhite) << HIGH_KEY;
        black = lowBlack | static_cast<uint64_t>(highBlack) << HIGH_KEY;
    }
};

// The smallest table: the engine cannot play with less.
constexpr int HASH_MIN_ENTRIES = 1024;

// Zeroed memory of `bytes` bytes for a table, or nullptr (see hash.cpp). Free with
// std::free.
void* allocateTableMemory(std::size_t bytes);

// Allocates a zeroed table of `entries` entries, with the allocation line on
// standard output. Where the memory is not there the count is halved down to 1024
// entries; below that the engine cannot play and ends.
template <class Entry>
Entry* allocateHashTable(int& entries, const char* what) {
    static_assert(std::is_trivial<Entry>::value, "a table entry is plain zeroed memory");
    for (;;) {
        const std::size_t bytes = static_cast<std::size_t>(entries) * sizeof(Entry);
        std::cout << "Allocating  " << bytes / 1024 << " kBytes for " << what << " ... ";
        if (void* table = allocateTableMemory(bytes)) {
            std::cout << "OK" << std::endl;
            return static_cast<Entry*>(table);
        }
        std::cout << "FAILED: not enough memory" << std::endl;
        if (entries <= HASH_MIN_ENTRIES) {
            std::cout << "ERROR: Could not allocate the " << what << " table." << std::endl;
            std::exit(1);
        }
        entries /= 2;
    }
}

// The table of Hash and PHash: a power-of-two count of entries, sized from a
// byte count, allocated with its line on standard output, and given back by
// halves when memory runs out.
template <class Entry>
class HashTableMemory {
public:
    Entry* table;
    int entries;
    // Set by every store: a table untouched since its last clear needs no clearing
    // (set-up clears it once per game read from a PGN file).
    bool written = false;
    int mask;

    // The entry count for a byte size: the largest power of two whose table fits
    // in sizeBytes and whose byte count fits a 32-bit int (2^26 entries of 16 bytes,
    // 2^27 of 12), 1024 at least. In 64 bits, so that a size near 2 GB does not wrap.
    static int entriesFor(long long sizeBytes) {
        const long long limit = std::min<long long>(sizeBytes, INT32_MAX);
        long long n = HASH_MIN_ENTRIES;
        while (static_cast<long long>(sizeof(Entry)) * (n * 2) <= limit) n *= 2;
        return static_cast<int>(n);
    }

    // Gives back half of the table (its entries are lost); false at 1024 entries.
    bool shrink() {
        if (entries <= HASH_MIN_ENTRIES) return false;
        // Freed first: the half then fits where the whole was.
        std::free(table);
        entries /= 2;
        allocate();
        return true;
    }

    int64_t getSize() const { return static_cast<int64_t>(entries) * static_cast<int64_t>(sizeof(Entry)); }
    int getMaxEntries() const { return entries; }

    HashTableMemory(const HashTableMemory&) = delete;
    HashTableMemory& operator=(const HashTableMemory&) = delete;

protected:
    // What a new table's entries hold beyond zeroed memory, or nullptr for nothing.
    using Fill = void (*)(Entry* table, int entries);

    HashTableMemory(long long sizeBytes, const char* name, Fill fill)
        : entries(entriesFor(sizeBytes)), tableName(name), fillNew(fill) {
        allocate();
    }
    ~HashTableMemory() { std::free(table); }

private:
    const char* tableName;  // for the allocation line
    Fill fillNew;

    void allocate() {
        table = allocateHashTable<Entry>(entries, tableName);
        mask = entries - 1;
        if (fillNew) fillNew(table, entries);
        written = false;
    }
};

// Number of draws made by Hash::init; the pawn keys follow them.
constexpr int HASH_KEY_DRAWS = 7 * 64 * 4;

enum { TT_MOVE_ONLY = 0, TT_EXACT = 1, TT_LOWER = 2, TT_UPPER = 3 };

class TTe {
public:
    uint32_t lock;  // z2; 0 = never written since the last clear
    int score;
    int move;
    uint32_t info;  // the fields below; its low byte (ep file, castle, side) is the qualifier

    // Fields of info: bits 0-2 ep file, 3-6 castle, 7 White to move, 8-11 type,
    // 12-23 draft, 24-31 age. Only the ep file is masked: callers keep the rest in range.
    static constexpr int CASTLE_SHIFT = 3, WHITE_TO_MOVE = 0x80, TYPE_SHIFT = 8, DEPTH_SHIFT = 12, AGE_SHIFT = 24;
    static constexpr uint32_t QUALIFIER_MASK = 0xFFu;
    static constexpr uint32_t TYPE_MASK = 0xFu << TYPE_SHIFT, DEPTH_MASK = 0xFFFu << DEPTH_SHIFT;

    // The age alone is shifted unsigned: it reaches bit 31.
    static constexpr uint32_t packInfo(int depth, int side, int castle, int ep, int age, int type) {
        return static_cast<uint32_t>(COL(ep) | castle << CASTLE_SHIFT | depth << DEPTH_SHIFT |
                                     (side == WHITE ? WHITE_TO_MOVE : 0) | type << TYPE_SHIFT) |
               static_cast<uint32_t>(age) << AGE_SHIFT;
    }

    TTe() = default;
    TTe(int key, int depth, int side, int castle, int ep)
        : lock(static_cast<uint32_t>(key)), score(0), move(0),
          info(packInfo(depth, side, castle, ep, 0, TT_MOVE_ONLY)) {}
    void setSpecial(int depth, int side, int castle, int ep, int age, int type) {
        info = packInfo(depth, side, castle, ep, age, type);
    }
    int qualifier() const { return info & QUALIFIER_MASK; }
    int getType() const { return (info & TYPE_MASK) >> TYPE_SHIFT; }
    int getDepth() const { return (info & DEPTH_MASK) >> DEPTH_SHIFT; }
    int getAge() const { return info >> AGE_SHIFT; }
};

// The position keys, the one table of them, by colour index (0 White, 1 Black), piece
// code and square: z1's key in the low half, z2's in the high half, so that make and
// take back update both position keys in one step. At a fixed address, so that make
// reaches them without a table object; Hash::init fills them (every table draws the
// same keys).
extern uint64_t positionKeyPairs[2][7][64];

class Hash : public HashTableMemory<TTe> {
public:
    int maxRehash;
    int found[10];
    int insertStats[5];

    // sizeBytes is rounded down to a power-of-two entry count, 1024 .. 2^26 entries.
    Hash(long long sizeBytes, int maxRehash);

    void init();
    void clear();
    bool lookup(TTe& probe, int z1);
    bool insert(const TTe& entry, int z1, int age);
    int getMaxRehash() const { return maxRehash; }
    uint32_t z1_value(const uint8_t piece[64], const uint8_t color[64]) const;
    uint32_t z2_value(const uint8_t piece[64], const uint8_t color[64]) const;
};
