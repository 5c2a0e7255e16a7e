// Pawn hash table and the pawn-key tables zp1/zp2.
#pragma once
#include <cstdint>

#include "search/hash.h"

// info of a cleared slot: a bit that no stored entry has, so nothing hits it.
constexpr uint32_t PHASH_EMPTY_INFO = 0x4;

struct PTTe {
    int key;        // zp2 of the pawn structure
    uint32_t info;  // bits 0-1 stage; bit 16+f no White pawn on file f; bit 24+f no Black pawn
    int16_t score;  // White's view
    uint8_t wPassedFiles;
    uint8_t bPassedFiles;
    int getStage() const { return info & 3; }
};

class PHash : public HashTableMemory<PTTe> {
public:
    uint32_t keys[4][64];  // 0/1 zp1 White/Black pawns, 2/3 zp2; [square]
    uint64_t keyPairs[2][64];  // by colour: zp1's key low, zp2's high (see Hash::keyPairs)
    int found;
    int notFound;
    int inserts;

    // sizeBytes is rounded down to a power-of-two entry count, 1024 .. 2^27 entries.
    explicit PHash(long long sizeBytes);

    void init();
    void clear();
    PTTe* lookup(int zp2, int stage, uint32_t zp1) {
        PTTe* e = &table[zp1 & static_cast<uint32_t>(mask)];
        return (e->key == zp2 && (e->info & 0xFF) == static_cast<uint32_t>(stage)) ? e : nullptr;
    }
    // The one slot of zp1, for the evaluation to overwrite.
    PTTe* slot(uint32_t zp1) {
        written = true;
        return &table[zp1 & static_cast<uint32_t>(mask)];
    }
    uint32_t zp1_value(const uint8_t piece[64], const uint8_t color[64]) const;
    uint32_t zp2_value(const uint8_t piece[64], const uint8_t color[64]) const;
};
