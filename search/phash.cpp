#include "search/phash.h"

#include <iostream>

namespace {

// A new table's slots are empty, as clear leaves them.
void markEmpty(PTTe* table, int entries) {
    for (int i = 0; i < entries; ++i) table[i].info = PHASH_EMPTY_INFO;
}

// One half of the pawn keys of a placement, from scratch.
uint32_t pawnPlacementKey(const uint8_t piece[64], const uint8_t color[64], int half) {
    uint32_t z = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (piece[sq] == PAWN) z ^= keyHalf(pawnKeyPairs[color[sq] == WHITE ? 0 : 1][sq], half);
    return z;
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
    for (int sq = 0; sq < 64; ++sq) gen.nextPairs(pawnKeyPairs[0][sq], pawnKeyPairs[1][sq]);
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
    return pawnPlacementKey(piece, color, LOW_KEY);
}

uint32_t PHash::zp2_value(const uint8_t piece[64], const uint8_t color[64]) const {
    return pawnPlacementKey(piece, color, HIGH_KEY);
}
