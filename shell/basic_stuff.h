// Small shared types and clock helpers.
#pragma once
#include <cstdint>
#include <string>

// Shown in the banner, by "info" and to protocol interfaces.
constexpr const char DRAL_VERSION[] = "0.19 JA";

struct ByteBoard {
    uint8_t color[64];  // 0 empty, 1 Black, 2 White
    uint8_t piece[64];  // 0 none, 1 pawn .. 6 king
    ByteBoard();
    void set(int square, int c, int p) {
        color[square & 0xff & 63] = static_cast<uint8_t>(c);
        piece[square & 0xff & 63] = static_cast<uint8_t>(p);
    }
    int getPiece(int square) const { return piece[square & 63]; }
    int getColor(int square) const { return color[square & 63]; }
};

// Wall clock in milliseconds, low 32 bits; use only differences of two readings.
int time_in_ms();
// Milliseconds from one time_in_ms reading to a later one; the 32-bit clock may wrap.
inline uint32_t msBetween(int start, int end) { return static_cast<uint32_t>(end) - static_cast<uint32_t>(start); }
// Milliseconds since a time_in_ms reading.
inline uint32_t msSince(int start) { return msBetween(start, time_in_ms()); }
// "dd/mm/yyyy" and "hhmmssddmmyyyy" in UTC, each in a static buffer of its own.
const char* dateString();
const char* timeDateString();

// True for an existing regular file (not a directory, FIFO or device): the files
// the engine reads whole must be ones that end.
bool isRegularFile(const std::string& path);
// True where a file may be created or overwritten: nothing there yet, or a regular
// file (a FIFO or device opened for writing would block or never end).
bool isWritableAsFile(const std::string& path);
