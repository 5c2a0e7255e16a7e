// King and pawn against king: one bit per position, set when the pawn side wins.
#pragma once
#include <cstdint>

#include "board/move.h"

class Board;
struct ByteBoard;
class OutFile;

class KEDB {
public:
    // 32-bit words of the table: one bit for each of the 2^18 indices.
    static constexpr int TABLE_WORDS = 8192;
    // The database file, in the current directory.
    static constexpr const char* FILE_NAME = "kedb.kpk";

    static KEDB* getHandle();

    // Reads "kedb.kpk" into table; a file that cannot be opened ends the process.
    bool load_db();
    // Loads up to TABLE_WORDS little-endian words of the named file into tab.
    bool read_db_file(const char* name, uint32_t* tab);
    // Writes the TABLE_WORDS words of tab, 4 bytes each, little-endian, to the file
    // `opened` when it is open (opened with its text kept, emptied here), else to name.
    bool save_db(const char* name, const uint32_t* tab, OutFile* opened = nullptr);

    // 18-bit index of a position with two kings and one pawn.
    int kpk_index(const Board* b) const;
    // The index's layout: the side to move (1: the pawn's side), the pawn side's king,
    // the other king and the pawn's slot (lh_pos), the pawn on the files a to d.
    static constexpr int index(int pawnSideToMove, int pawnKing, int otherKing, int slot) {
        return pawnSideToMove | pawnKing << 1 | otherKing << 7 | slot << 13;
    }
    // True when the pawn side wins the position (two kings and one pawn).
    bool probe(const Board* b) const { return bit(kpk_index(b)); }
    bool bit(int index) const { return (table[(index >> 5) & (TABLE_WORDS - 1)] >> (index & 31)) & 1u; }

    static int dist(int a, int b);
    static int lh_pos(int sq) { return ((ROW(sq) << 2) + (COL(sq) & 3)) & 31; }
    static int mirror_45(int sq) { return sq ^ 56; }

    // Builds the whole table by retrograde analysis on the global Board, replaces
    // the table in memory and writes it to the file (as save_db); returns the writer's result.
    bool create_kpk_db(const char* fileName = FILE_NAME, OutFile* opened = nullptr);
    // Places a scratch position (no castling, no en passant, ply 1) on the Board, keys and all.
    void load_position(Board* b, int side, const ByteBoard& bb);

    bool loaded;
    uint32_t table[TABLE_WORDS];

    KEDB(const KEDB&) = delete;
    KEDB& operator=(const KEDB&) = delete;

private:
    KEDB();
};
