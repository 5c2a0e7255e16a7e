// Pawn hash table and the pawn-key tables zp1/zp2.
#pragma once
#include <cstdint>

#include "search/hash.h"

// info of a cleared slot: a bit of the low byte that no stored entry has, so
// nothing hits it.
constexpr uint32_t PHASH_EMPTY_INFO = 0x4;

struct PTTe {
    int key;        // zp2 of the pawn structure
    uint32_t info;  // the stage and the files without pawns, laid out below
    int16_t score;  // White's view
    uint8_t wPassedFiles;
    uint8_t bPassedFiles;

    // info: bits 0-1 the stage, the rest of the low byte 0; bit NO_WHITE_PAWN_BIT + f
    // set when file f (0 = a) has no White pawn, NO_BLACK_PAWN_BIT + f the same for Black.
    static constexpr uint32_t STAGE_BITS = 0x3;
    static constexpr uint32_t STAGE_BYTE = 0xFF;
    static constexpr int NO_WHITE_PAWN_BIT = 16;
    static constexpr int NO_BLACK_PAWN_BIT = 24;
    static constexpr uint32_t ALL_FILES = 0xFF;

    // wFiles and bFiles: bit f set when file f holds a pawn of that colour.
    void setInfo(int stage, unsigned wFiles, unsigned bFiles) {
        info = (static_cast<uint32_t>(stage) & STAGE_BITS) | (~wFiles & ALL_FILES) << NO_WHITE_PAWN_BIT |
               (~bFiles & ALL_FILES) << NO_BLACK_PAWN_BIT;
    }
    int getStage() const { return info & STAGE_BITS; }
    // Computed for this stage; a cleared slot's mark in the low byte matches none.
    bool holdsStage(int stage) const { return (info & STAGE_BYTE) == static_cast<uint32_t>(stage); }
    bool noWhitePawnOn(int f) const { return (info >> (NO_WHITE_PAWN_BIT + f)) & 1u; }
    bool noBlackPawnOn(int f) const { return (info >> (NO_BLACK_PAWN_BIT + f)) & 1u; }
};

// The pawn keys, the one table of them, by colour index and square, zp1's key low and
// zp2's high, at a fixed address as positionKeyPairs; PHash::init fills them.
extern uint64_t pawnKeyPairs[2][64];

class PHash : public HashTableMemory<PTTe> {
public:
    int found;
    int notFound;
    int inserts;

    // sizeBytes is rounded down to a power-of-two entry count, 1024 .. 2^27 entries.
    explicit PHash(long long sizeBytes);

    void init();
    void clear();
    PTTe* lookup(int zp2, int stage, uint32_t zp1) {
        PTTe* e = &table[zp1 & static_cast<uint32_t>(mask)];
        return (e->key == zp2 && e->holdsStage(stage)) ? e : nullptr;
    }
    // The one slot of zp1, for the evaluation to overwrite.
    PTTe* slot(uint32_t zp1) {
        written = true;
        return &table[zp1 & static_cast<uint32_t>(mask)];
    }
    uint32_t zp1_value(const uint8_t piece[64], const uint8_t color[64]) const;
    uint32_t zp2_value(const uint8_t piece[64], const uint8_t color[64]) const;
};
