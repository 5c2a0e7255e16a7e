#include "search/hash.h"

#include <sys/mman.h>

#include <cstring>
#include <iostream>

// Tables of 2 MB or more lie on 2 MB boundaries and ask the kernel for huge pages:
// every probe lands on a random entry, and with small pages nearly every probe
// also misses the address cache. Smaller ones start on a cache line.
void* allocateTableMemory(std::size_t bytes) {
    constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
    const std::size_t align = bytes >= HUGE_PAGE ? HUGE_PAGE : 64;
    const std::size_t rounded = (bytes + align - 1) / align * align;
    void* p = std::aligned_alloc(align, rounded);
    if (!p) return nullptr;
    if (align == HUGE_PAGE) madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without it the table still works
    std::memset(p, 0, bytes);
    return p;
}

uint64_t positionKeyPairs[2][7][64];

Hash::Hash(long long sizeBytes, int rehash) : HashTableMemory<TTe>(sizeBytes, "hash", nullptr) {
    maxRehash = rehash;
    for (int& f : found) f = 0;
    for (int& s : insertStats) s = 0;
    init();
}

void Hash::init() {
    // Always from the seeds: every table built gets the same keys.
    KeyGen gen;
    for (int sq = 0; sq < 64; ++sq)
        for (int piece = 0; piece <= KING; ++piece) gen.nextPairs(positionKeyPairs[0][piece][sq], positionKeyPairs[1][piece][sq]);
}

void Hash::clear() {
    std::cout << "Clearing Hash ... ";
    if (written) {
        for (int i = 0; i < entries; ++i) {
            table[i].lock = 0;
            table[i].info = 0;
        }
        written = false;
    }
    for (int& f : found) f = 0;
    for (int& s : insertStats) s = 0;
    std::cout << "OK." << std::endl;
}

bool Hash::lookup(TTe& probe, int z1) {
    uint32_t base = static_cast<uint32_t>(z1);
    for (int i = 0; i < maxRehash; ++i) {
        const TTe& e = table[(base + static_cast<uint32_t>(i)) & static_cast<uint32_t>(mask)];
        if (e.lock == 0) return false;
        if (e.lock != probe.lock || e.qualifier() != probe.qualifier()) continue;
        if (e.getDepth() >= probe.getDepth()) {
            probe.score = e.score;
            probe.info = e.info;
        } else {
            probe.info &= ~TTe::TYPE_MASK;
        }
        probe.move = e.move;
        return true;
    }
    return false;
}

bool Hash::insert(const TTe& entry, int z1, int age) {
    if (maxRehash <= 0) return false;
    written = true;
    uint32_t base = static_cast<uint32_t>(z1);
    TTe* candidate = nullptr;
    int candidateDraft = 10000;
    for (int i = 0; i < maxRehash; ++i) {
        TTe& e = table[(base + static_cast<uint32_t>(i)) & static_cast<uint32_t>(mask)];
        int draft = e.getDepth();
        if (draft == 0 ||
            (e.lock == entry.lock && e.qualifier() == entry.qualifier() && draft <= entry.getDepth()) ||
            e.getAge() < age) {
            e = entry;
            return true;
        }
        if (draft < candidateDraft) {
            candidate = &e;
            candidateDraft = draft;
        }
    }
    if (candidate) *candidate = entry;
    return true;
}

namespace {

// One half of the position keys of a placement, from scratch.
uint32_t placementKey(const uint8_t piece[64], const uint8_t color[64], int half) {
    uint32_t z = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (piece[sq] && piece[sq] <= KING)
            z ^= keyHalf(positionKeyPairs[color[sq] == WHITE ? 0 : 1][piece[sq]][sq], half);
    return z;
}

}  // namespace

uint32_t Hash::z1_value(const uint8_t piece[64], const uint8_t color[64]) const {
    return placementKey(piece, color, LOW_KEY);
}

uint32_t Hash::z2_value(const uint8_t piece[64], const uint8_t color[64]) const {
    return placementKey(piece, color, HIGH_KEY);
}
