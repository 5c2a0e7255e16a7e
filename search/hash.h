// Transposition table and the position-key tables z1/z2.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <type_traits>

#include "board/move.h"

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
};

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
        if (entries <= 1024) {
            std::cout << "ERROR: Could not allocate the " << what << " table." << std::endl;
            std::exit(1);
        }
        entries /= 2;
    }
}

// Number of draws made by Hash::init; the pawn keys follow them.
constexpr int HASH_KEY_DRAWS = 7 * 64 * 4;

enum { TT_MOVE_ONLY = 0, TT_EXACT = 1, TT_LOWER = 2, TT_UPPER = 3 };

class TTe {
public:
    uint32_t lock;  // z2; 0 = never written since the last clear
    int score;
    int move;
    // bits 0-2 ep file, 3-6 castle, 7 White to move, 8-11 type, 12-23 draft, 24-31 age
    uint32_t info;

    TTe() = default;
    TTe(int key, int depth, int side, int castle, int ep)
        : lock(static_cast<uint32_t>(key)), score(0), move(0),
          info(static_cast<uint32_t>((ep & 7) | castle << 3 | depth << 12 | (side == WHITE ? 0x80 : 0))) {}
    void setSpecial(int depth, int side, int castle, int ep, int age, int type) {
        info = static_cast<uint32_t>(ep & 7) | static_cast<uint32_t>(castle) << 3 | (side == WHITE ? 0x80u : 0u) |
               static_cast<uint32_t>(type) << 8 | static_cast<uint32_t>(depth) << 12 |
               static_cast<uint32_t>(age) << 24;
    }
    int qualifier() const { return info & 0xFF; }
    int getType() const { return (info >> 8) & 0xF; }
    int getDepth() const { return (info >> 12) & 0xFFF; }
    int getAge() const { return (info >> 24) & 0xFF; }
};

class Hash {
public:
    TTe* table;
    int entries;
    // Set by every store: a table untouched since its last clear needs no clearing
    // (set-up clears it once per game read from a PGN file).
    bool written = false;
    int mask;
    uint32_t keys[4][7][64];  // 0/1 z1 White/Black, 2/3 z2 White/Black; [piece][square]
    // The same keys by colour (0 White, 1 Black): z1's in the low half, z2's in the
    // high half, so that make and take back update both position keys in one step.
    uint64_t keyPairs[2][7][64];
    int maxRehash;
    int found[10];
    int insertStats[5];

    // sizeBytes is rounded down to a power-of-two entry count, 1024 .. 2^26 entries.
    Hash(long long sizeBytes, int maxRehash);
    ~Hash();
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    void init();
    void clear();
    bool lookup(TTe& probe, int z1);
    bool insert(const TTe& entry, int z1, int age);
    // Gives back half of the table (its entries are lost); false at 1024 entries.
    bool shrink();
    int64_t getSize() const { return static_cast<int64_t>(entries) * 16; }
    int getMaxEntries() const { return entries; }
    int getMaxRehash() const { return maxRehash; }
    uint32_t z1_value(const uint8_t piece[64], const uint8_t color[64]) const;
    uint32_t z2_value(const uint8_t piece[64], const uint8_t color[64]) const;

    // Entry count for a byte size (exposed for the size rules).
    static int entriesFor(long long sizeBytes);

private:
    // A zeroed table of `entries` entries.
    void allocate();
};
