#include "search/kedb.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/board.h"
#include "board/board_check.h"
#include "shell/basic_stuff.h"

KEDB* KEDB::getHandle() {
    static KEDB* instance = new KEDB();
    return instance;
}

// Only sets the flag: a table loaded before this runs must survive.
KEDB::KEDB() : loaded(false) { std::memset(table, 0, sizeof(table)); }

// The board's table, built here when no Board has built it yet.
int KEDB::dist(int a, int b) {
    init();
    return distance[a][b];
}

bool KEDB::load_db() {
    loaded = read_db_file(FILE_NAME, table);
    return true;
}

bool KEDB::read_db_file(const char* name, uint32_t* tab) {
    std::cout << "Loading " << name << " ... " << std::flush;
    // Only the whole table will do: a directory, a FIFO or a cut-off file is no database.
    std::ifstream in;
    if (isRegularFile(name)) in.open(name, std::ios::in | std::ios::binary);
    std::streamoff size = -1;
    if (in) {
        in.seekg(0, std::ios::end);
        size = in.tellg();
        in.seekg(0, std::ios::beg);
    }
    if (!in || size != TABLE_WORDS * 4) {
        const std::string bangs(47, '!');
        std::cout << '\n' << bangs << '\n' << "ERROR in kedb" << '\n';
        if (!in)
            std::cout << "Couldn't open " << name << '\n';
        else
            std::cout << name << " has the wrong size: " << size << (size == 1 ? " byte" : " bytes")
                      << ", it needs " << TABLE_WORDS * 4 << '\n';
        std::cout << "Dral can't play with full strength now ... " << '\n' << bangs << std::endl;
        std::exit(1);
    }
    for (int i = 0; i < TABLE_WORDS; ++i) {
        unsigned char b[4];
        if (!in.read(reinterpret_cast<char*>(b), 4)) break;
        tab[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    std::cout << "OK" << '\n' << std::endl;
    return true;
}

bool KEDB::save_db(const char* name, const uint32_t* tab, OutFile* opened) {
    std::cout << "Writing data ... " << std::flush;
    OutFile own;
    OutFile& out = opened && opened->is_open() ? *opened : own;
    if (&out == &own ? own.open(name, WriteMode::Truncate) : out.emptyFile()) {
        for (int i = 0; i < TABLE_WORDS; ++i) {
            uint32_t w = tab[i];
            char b[4] = {char(w & 0xFF), char((w >> 8) & 0xFF), char((w >> 16) & 0xFF), char(w >> 24)};
            out.write(b, 4);
        }
        out.close();
        // A full disk shows up only here; that is no success either.
        if (out) {
            std::cout << "OK" << '\n' << std::endl;
            return true;
        }
    }
    std::cout << '\n' << "ERROR in kedb" << '\n' << "Couldn't open " << name << std::endl;
    return false;
}

int KEDB::kpk_index(const Board* b) const {
    int pawn, pawnKing, otherKing;
    bool pawnSideToMove;
    if (b->pieces(WHITE, PAWN) != 0) {
        pawn = lsb(b->pieces(WHITE, PAWN));
        pawnKing = b->kingSquare(WHITE);
        otherKing = b->kingSquare(BLACK);
        pawnSideToMove = b->side == WHITE;
        if (COL(pawn) > FILE_D) {
            pawn ^= 7;
            pawnKing ^= 7;
            otherKing ^= 7;
        }
    } else {
        pawn = msb(b->pieces(BLACK, PAWN));
        pawnKing = b->kingSquare(BLACK);
        otherKing = b->kingSquare(WHITE);
        pawnSideToMove = b->side != WHITE;
        int flip = (COL(pawn) > FILE_D) ? 63 : 56;
        pawn ^= flip;
        pawnKing ^= flip;
        otherKing ^= flip;
    }
    return index(pawnSideToMove ? 1 : 0, pawnKing, otherKing, lh_pos(pawn));
}

void KEDB::load_position(Board* b, int side, const ByteBoard& bb) {
    b->castle = 0;
    b->ep = 0;
    b->fifty = 0;
    b->irreversibleCount = 0;
    b->plyCount = 1;
    b->historyBase = 1;
    b->setupPly = 1;
    b->side = side;
    b->initBitBoardsFromByteBoard(bb);
    b->initStatsFromBitboards();
    // The keys from the three men rather than from a walk over the 64 squares: the
    // generator loads every position it judges.
    const PlacementFacts f = placementFacts(*b);
    b->zPair = f.zPair;
    b->zpPair = f.zpPair;
}

namespace {

constexpr int WORK_SIZE = 1 << 18;
constexpr uint8_t WORK_UNDECIDED = 254;
constexpr uint8_t WORK_ILLEGAL = 255;
constexpr uint8_t WORK_WON = 1;

// side 1 = White to move.
inline int workIndex(int side, int wk, int bk, int slot) { return side << 17 | wk << 11 | bk << 5 | slot; }
inline int slotSquare(int slot) { return squareAt(slot >> 2, slot & 3); }

// Every pass visits the positions in the same order: White's king, Black's king,
// then the pawn's slot (4 to 27: rows 7 to 2 of the files a to d).
constexpr int FIRST_SLOT = 4, END_SLOT = 28;

// Phase 0: marks the impossible positions and, with White to move, the wins by a
// promotion the black king cannot stop; counts the legal positions and those wins.
void markStart(uint8_t* w, int& legal, int& wins) {
    for (int side = 0; side <= 1; ++side) {
        for (int s = 0; s < 64; ++s) {
            for (int b = 0; b < 64; ++b) {
                for (int slot = FIRST_SLOT; slot < END_SLOT; ++slot) {
                    int p = slotSquare(slot);
                    uint8_t& e = w[workIndex(side, s, b, slot)];
                    if (KEDB::dist(s, b) < 2 || s == p || b == p) {
                        e = WORK_ILLEGAL;
                        continue;
                    }
                    // Black in check with White to move cannot arise.
                    if (side == 1 && (whitePawnAttacks[p] & squareMask[b])) {
                        e = WORK_ILLEGAL;
                        continue;
                    }
                    ++legal;
                    if (side == 1 && ROW(p) == RANK_7) {
                        int q = p + forwardStep(WHITE);
                        if (s != q && b != q && (KEDB::dist(b, q) >= 2 || KEDB::dist(s, q) == 1)) {
                            e = WORK_WON;
                            ++wins;
                        }
                    }
                }
            }
        }
    }
}

// The position set up on the board, side to move `side` (1 White): White wins
// with one move into a won position, Black loses when it has a move and every
// one of them leads into one.
bool wonByMoves(Board* board, const uint8_t* w, int side) {
    const int other = side ^ 1;
    board->gen(0, true);
    const MoveStack& list = board->moveStacks[0];
    bool anyLegal = false;
    for (int i = 0; i < list.count; ++i) {
        board->makemove(list.moves[i]);
        if (!board->positionLegal()) {
            board->takebackmove();
            continue;
        }
        anyLegal = true;
        // Promotion or capture leaves no pawn: not won by this table.
        bool value = false;
        if (board->pieces(WHITE, PAWN) != 0) {
            int slotAfter = KEDB::lh_pos(lsb(board->pieces(WHITE, PAWN)));
            value = w[workIndex(other, board->kingSquare(WHITE), board->kingSquare(BLACK), slotAfter)] == WORK_WON;
        }
        board->takebackmove();
        if (side == 0 && !value) return false;
        if (side == 1 && value) return true;
    }
    return side == 0 && anyLegal;
}

// One retrograde phase for the side to move: marks the undecided positions that
// are now won and returns how many.
int retrogradePhase(KEDB& db, Board* board, uint8_t* w, int side) {
    int newWins = 0;
    for (int s = 0; s < 64; ++s) {
        for (int b = 0; b < 64; ++b) {
            for (int slot = FIRST_SLOT; slot < END_SLOT; ++slot) {
                uint8_t& e = w[workIndex(side, s, b, slot)];
                if (e != WORK_UNDECIDED) continue;
                ByteBoard bb;
                bb.set(s, WHITE, KING);
                bb.set(b, BLACK, KING);
                bb.set(slotSquare(slot), WHITE, PAWN);
                db.load_position(board, side ? WHITE : BLACK, bb);
                if (wonByMoves(board, w, side)) {
                    e = WORK_WON;
                    ++newWins;
                }
            }
        }
    }
    return newWins;
}

// The won positions as bits of the table, which must start cleared; counts the
// legal and the undecided (drawn) positions of each side to move.
void packTable(const uint8_t* w, uint32_t* table, int legalBySide[2], int drawsBySide[2]) {
    for (int side = 0; side <= 1; ++side) {
        for (int s = 0; s < 64; ++s) {
            for (int b = 0; b < 64; ++b) {
                for (int slot = FIRST_SLOT; slot < END_SLOT; ++slot) {
                    uint8_t v = w[workIndex(side, s, b, slot)];
                    if (v == WORK_ILLEGAL) continue;
                    ++legalBySide[side];
                    if (v == WORK_UNDECIDED) ++drawsBySide[side];
                    if (v == WORK_WON) {
                        const int index = KEDB::index(side, s, b, slot);
                        table[index >> 5] |= 1u << (index & 31);
                    }
                }
            }
        }
    }
}

}  // namespace

bool KEDB::create_kpk_db(const char* fileName, OutFile* opened) {
    Board* board = Board::getHandle();
    std::vector<uint8_t> work(WORK_SIZE);
    uint8_t* w = work.data();

#pragma omp parallel for schedule(static)
    for (int i = 0; i < WORK_SIZE; ++i) w[i] = WORK_UNDECIDED;

    int legal = 0, wins = 0;
    markStart(w, legal, wins);
    std::cout << "Legal Positions: " << legal << std::endl;
    std::cout << "Won Positions after Phase 0 = " << wins << std::endl;

    int total = wins;
    for (int phase = 1, side = 0;; ++phase, side ^= 1) {
        std::cout << "Phase = " << phase << (side ? " ... White To Move" : " ... Black To Move") << std::endl;
        const int newWins = retrogradePhase(*this, board, w, side);
        if (newWins == 0) break;
        total += newWins;
        std::cout << "Won Positions = " << total << std::endl;
    }

    std::memset(table, 0, sizeof(table));
    int legalBySide[2] = {0, 0}, drawsBySide[2] = {0, 0};
    packTable(w, table, legalBySide, drawsBySide);
    std::cout << "WTM -- Legal Positions = " << 2 * legalBySide[1] << std::endl;
    std::cout << "WTM -- Draws           = " << 2 * drawsBySide[1] << std::endl;
    std::cout << "BTM -- Legal Positions = " << 2 * legalBySide[0] << std::endl;
    std::cout << "BTM -- Draws           = " << 2 * drawsBySide[0] << std::endl;

    return save_db(fileName, table, opened);
}
