#include "search/phash.h"

#include <iostream>

namespace {

// A new table's slots are empty, as clear leaves them.
void markEmpty(PTTe* table, int entries) {
    for (int i = 0; i < entries; ++i) table[i].info = PHASH_EMPTY_INFO;
}

}  // namespace

uint64_t pawnKeyPairs[2][64];

PHash::PHash(long long sizeBytes) : HashTableMemory<PTTe>(sizeBytes, "pawn hash", markEmpty) {
    found = notFound = inserts = 0;
    init();
}

void PHash::init() {
    // The pawn keys continue the position-key sequence after its table.
    KeyGen gen;
    for (int i = 0; i < HASH_KEY_DRAWS; ++i) gen.next();
    for (int sq = 0; sq < 64; ++sq)
        for (int t = 0; t < 4; ++t) keys[t][sq] = gen.next();
    for (int c = 0; c < 2; ++c)
        for (int sq = 0; sq < 64; ++sq) pawnKeyPairs[c][sq] = keys[c][sq] | static_cast<uint64_t>(keys[c + 2][sq]) << 32;
}

void PHash::clear() {
    std::cout << "Clearing PHash ... ";
    // Whole entries, marked empty: a pawnless position (keys 0) must not hit slot 0.
    if (written) {
        for (int i = 0; i < entries; ++i) table[i] = PTTe{0, PHASH_EMPTY_INFO, 0, 0, 0};
        written = false;
    }
    found = notFound = inserts = 0;
    std::cout << "OK." << std::endl;
}

uint32_t PHash::zp1_value(const uint8_t piece[64], const uint8_t color[64]) const {
    uint32_t z = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (piece[sq] == PAWN) z ^= keys[color[sq] == WHITE ? 0 : 1][sq];
    return z;
}

uint32_t PHash::zp2_value(const uint8_t piece[64], const uint8_t color[64]) const {
    uint32_t z = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (piece[sq] == PAWN) z ^= keys[color[sq] == WHITE ? 2 : 3][sq];
    return z;
}
