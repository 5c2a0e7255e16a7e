// Board geometry: masks, rotated-board index maps, slider lookup tables and bit scans.
// Square 0 = a8, 7 = h8, 56 = a1, 63 = h1; bit n of a bitboard is square n.
// Note: `distance` and `direction` are globals; in a file with `using namespace std`
// write ::distance to keep std::distance out of the way.
#pragma once
#include <cstddef>
#include <cstdint>

// The Board's bitboard fields: a plain word that converts implicitly.
struct BitBoard {
    uint64_t bits;
    BitBoard() = default;
    constexpr BitBoard(uint64_t b) : bits(b) {}
    constexpr operator size_t() const { return bits; }
    BitBoard& operator^=(uint64_t b) { bits ^= b; return *this; }
    BitBoard& operator|=(uint64_t b) { bits |= b; return *this; }
    BitBoard& operator&=(uint64_t b) { bits &= b; return *this; }
};

// ---- constant tables ----
extern const int rotate90[64];
extern const int rotate45C[64];
extern const int rotate45AC[64];
extern const int diagStart[64];
extern const int diagMask[64];
extern const int rowShift[64];
extern const int castleMask[64];
extern const int pieceVal[7];
// pieceVal[PAWN] and pieceVal[KING] as constants (pieceVal is built from them), for
// make, take back and the exchange evaluation.
constexpr int PAWN_VALUE = 100;
constexpr int KING_VALUE = 10000;
extern const int signatureBit[7];
extern const int signatureClear[7];
extern const char pieceLetters[];  // " pnbrqk"
extern const int mailbox64[64];
extern const int mailbox120[120];
extern const int knightOffsets[8];
extern const int kingOffsets[8];

// ---- tables built by init() ----
extern uint64_t squareMask[64];
// Per square, where its file and its two diagonals lie in the rotated boards:
// the rotation and the line's start folded into one lookup.
extern uint8_t fileShift[64];    // rowShift[rotate90[s]]
extern uint8_t diagShiftC[64];   // diagStart[rotate45C[s]]
extern uint8_t diagMaskC[64];    // diagMask[rotate45C[s]]
extern uint8_t diagShiftAC[64];  // diagStart[rotate45AC[s]]
extern uint8_t diagMaskAC[64];   // diagMask[rotate45AC[s]]
extern uint8_t popCount8[256];
extern uint64_t mask90[64];
extern uint64_t mask45C[64];
extern uint64_t mask45AC[64];
extern uint64_t rowMask[8];
extern uint64_t fileMask[8];
extern uint64_t rookLines[64];
extern uint64_t bishopLines[64];
extern uint64_t whitePawnAttacks[64];
extern uint64_t blackPawnAttacks[64];
extern uint64_t knightMoves[64];
extern uint64_t kingMoves[64];
extern uint64_t rankAttacks[64][256];
extern uint64_t fileAttacks[64][256];
extern uint64_t diagA8H1Attacks[64][256];
extern uint64_t diagH8A1Attacks[64][256];
extern int rankMobility[64][256];
extern int fileMobility[64][256];
extern int diagA8H1Mobility[64][256];
extern int diagH8A1Mobility[64][256];
// What joins two squares in `direction`, and the line of lineAttacks.
enum LineKind { NO_LINE = 0, RANK_LINE = 1, FILE_LINE = 2, DIAG_H8A1_LINE = 3, DIAG_A8H1_LINE = 4 };
// A rook's line: a rank or a file.
constexpr bool isRankOrFile(int kind) { return kind == RANK_LINE || kind == FILE_LINE; }
extern int direction[64][64];  // a LineKind
extern uint64_t betweenSquares[64][64];
extern int distance[64][64];
extern uint64_t whitePassedMask[64];
extern uint64_t blackPassedMask[64];
extern uint64_t wLongCastlePath, wShortCastlePath;
extern uint64_t bLongCastlePath, bShortCastlePath;
extern uint64_t lightSquares;
extern uint64_t notFileA, notFileH;
extern uint64_t cornerA1, cornerA8, cornerH1, cornerH8;

// Builds every run-time table; a second call does nothing.
void init();

// Lowest / highest set bit; 64 for an empty board (no table is read for it).
inline int lsb(uint64_t b) { return b ? __builtin_ctzll(b) : 64; }
inline int msb(uint64_t b) { return b ? 63 - __builtin_clzll(b) : 64; }

// Take the highest / lowest set bit off a non-empty board and return its square.
inline int popHigh(uint64_t& b) {
    int s = 63 - __builtin_clzll(b);
    b ^= 1ULL << s;
    return s;
}

inline int popLow(uint64_t& b) {
    int s = __builtin_ctzll(b);
    b &= b - 1;
    return s;
}

// Population count: the instruction where the build allows it, else the sum of the byte counts.
inline int popCount(uint64_t b) {
#ifdef __POPCNT__
    return __builtin_popcountll(b);
#else
    return popCount8[b & 0xFF] + popCount8[(b >> 8) & 0xFF] + popCount8[(b >> 16) & 0xFF] +
           popCount8[(b >> 24) & 0xFF] + popCount8[(b >> 32) & 0xFF] + popCount8[(b >> 40) & 0xFF] +
           popCount8[(b >> 48) & 0xFF] + popCount8[b >> 56];
#endif
}

// Occupancy byte of the row of s.
inline int GET_RANK(uint64_t b, int s) { return static_cast<int>((b >> rowShift[s]) & 0xFF); }
// Occupancy bytes of the file of s (90-degree board) and of its diagonals (45-degree boards).
inline int fileByte(uint64_t occ90, int s) { return static_cast<int>((occ90 >> fileShift[s]) & 0xFF); }
inline int diagByteC(uint64_t occ45c, int s) { return static_cast<int>((occ45c >> diagShiftC[s]) & diagMaskC[s]); }
inline int diagByteAC(uint64_t occ45ac, int s) { return static_cast<int>((occ45ac >> diagShiftAC[s]) & diagMaskAC[s]); }
