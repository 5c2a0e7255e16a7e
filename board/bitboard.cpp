/*
 * Builds the board geometry: fixed tables of square numbering, rotated-board index maps and piece
 * data, plus run-time masks and lookup tables that init() fills once. On the rotated boards a file
 * or diagonal of the real board lies in consecutive bits, so a shift and mask give an occupancy
 * byte. That byte and the square index the [64][256] attack and mobility tables, which are made
 * here by walking each line. init() runs its steps in a fixed order because later steps read
 * earlier tables, and a flag makes every call after the first return at once.
 */
#include "board/bitboard.h"

#include <cstdlib>
#include <initializer_list>
#include <iostream>

#include "board/move.h"

const int rotate90[64] = {
    7, 15, 23, 31, 39, 47, 55, 63, 6, 14, 22, 30, 38, 46, 54, 62,
    5, 13, 21, 29, 37, 45, 53, 61, 4, 12, 20, 28, 36, 44, 52, 60,
    3, 11, 19, 27, 35, 43, 51, 59, 2, 10, 18, 26, 34, 42, 50, 58,
    1, 9, 17, 25, 33, 41, 49, 57, 0, 8, 16, 24, 32, 40, 48, 56,
};

const int rotate45C[64] = {
    28, 21, 15, 10, 6, 3, 1, 0, 36, 29, 22, 16, 11, 7, 4, 2,
    43, 37, 30, 23, 17, 12, 8, 5, 49, 44, 38, 31, 24, 18, 13, 9,
    54, 50, 45, 39, 32, 25, 19, 14, 58, 55, 51, 46, 40, 33, 26, 20,
    61, 59, 56, 52, 47, 41, 34, 27, 63, 62, 60, 57, 53, 48, 42, 35,
};

const int rotate45AC[64] = {
    0, 2, 5, 9, 14, 20, 27, 35, 1, 4, 8, 13, 19, 26, 34, 42,
    3, 7, 12, 18, 25, 33, 41, 48, 6, 11, 17, 24, 32, 40, 47, 53,
    10, 16, 23, 31, 39, 46, 52, 57, 15, 22, 30, 38, 45, 51, 56, 60,
    21, 29, 37, 44, 50, 55, 59, 62, 28, 36, 43, 49, 54, 58, 61, 63,
};

const int diagStart[64] = {
    0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10, 10, 10, 10, 15,
    15, 15, 15, 15, 15, 21, 21, 21, 21, 21, 21, 21, 28, 28, 28, 28,
    28, 28, 28, 28, 36, 36, 36, 36, 36, 36, 36, 43, 43, 43, 43, 43,
    43, 49, 49, 49, 49, 49, 54, 54, 54, 54, 58, 58, 58, 61, 61, 63,
};

const int diagMask[64] = {
    1, 3, 3, 7, 7, 7, 15, 15, 15, 15, 31, 31, 31, 31, 31, 63,
    63, 63, 63, 63, 63, 127, 127, 127, 127, 127, 127, 127, 255, 255, 255, 255,
    255, 255, 255, 255, 127, 127, 127, 127, 127, 127, 127, 63, 63, 63, 63, 63,
    63, 31, 31, 31, 31, 31, 15, 15, 15, 15, 7, 7, 7, 3, 3, 1,
};

const int rowShift[64] = {
    0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8,
    16, 16, 16, 16, 16, 16, 16, 16, 24, 24, 24, 24, 24, 24, 24, 24,
    32, 32, 32, 32, 32, 32, 32, 32, 40, 40, 40, 40, 40, 40, 40, 40,
    48, 48, 48, 48, 48, 48, 48, 48, 56, 56, 56, 56, 56, 56, 56, 56,
};

const int castleMask[64] = {
    7, 15, 15, 15, 3, 15, 15, 11, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 13, 15, 15, 15, 12, 15, 15, 14,
};

// mailbox64 places each square on a 10-by-12 board with a border, and mailbox120 maps back, giving
// -1 on the border. Example: a8 (0) is 21; the king offset -1 gives 20, which maps to -1 and so
// lies off the board, while +1 gives 22, which maps to b8 (1).
const int mailbox64[64] = {
    21, 22, 23, 24, 25, 26, 27, 28, 31, 32, 33, 34, 35, 36, 37, 38,
    41, 42, 43, 44, 45, 46, 47, 48, 51, 52, 53, 54, 55, 56, 57, 58,
    61, 62, 63, 64, 65, 66, 67, 68, 71, 72, 73, 74, 75, 76, 77, 78,
    81, 82, 83, 84, 85, 86, 87, 88, 91, 92, 93, 94, 95, 96, 97, 98,
};

const int mailbox120[120] = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, 0, 1, 2, 3, 4, 5, 6, 7, -1,
    -1, 8, 9, 10, 11, 12, 13, 14, 15, -1,
    -1, 16, 17, 18, 19, 20, 21, 22, 23, -1,
    -1, 24, 25, 26, 27, 28, 29, 30, 31, -1,
    -1, 32, 33, 34, 35, 36, 37, 38, 39, -1,
    -1, 40, 41, 42, 43, 44, 45, 46, 47, -1,
    -1, 48, 49, 50, 51, 52, 53, 54, 55, -1,
    -1, 56, 57, 58, 59, 60, 61, 62, 63, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
};

const int pieceVal[7] = {0, PAWN_VALUE, 325, 325, 500, 950, KING_VALUE};
// signatureClear[p] is 255 less signatureBit[p] (253 = 255 - 2, for example), so and-ing with it
// drops only that piece kind's bit; both are 0 at indices 0 and 6.
const int signatureBit[7] = {0, 1, 2, 4, 8, 16, 0};
const int signatureClear[7] = {0, 254, 253, 251, 247, 239, 0};
const char pieceLetters[] = " pnbrqk";
const int knightOffsets[8] = {-21, -19, -12, -8, 21, 19, 12, 8};
const int kingOffsets[8] = {-11, -10, -9, -1, 11, 10, 9, 1};

uint64_t squareMask[64];
uint8_t popCount8[256];
uint8_t fileShift[64];
uint8_t diagShiftC[64];
uint8_t diagMaskC[64];
uint8_t diagShiftAC[64];
uint8_t diagMaskAC[64];
uint64_t mask90[64];
uint64_t mask45C[64];
uint64_t mask45AC[64];
uint64_t rowMask[8];
uint64_t fileMask[8];
uint64_t rookLines[64];
uint64_t bishopLines[64];
uint64_t whitePawnAttacks[64];
uint64_t blackPawnAttacks[64];
uint64_t knightMoves[64];
uint64_t kingMoves[64];
uint64_t rankAttacks[64][256];
uint64_t fileAttacks[64][256];
uint64_t diagA8H1Attacks[64][256];
uint64_t diagH8A1Attacks[64][256];
int rankMobility[64][256];
int fileMobility[64][256];
int diagA8H1Mobility[64][256];
int diagH8A1Mobility[64][256];
int direction[64][64];
uint64_t betweenSquares[64][64];
int distance[64][64];
uint64_t whitePassedMask[64];
uint64_t blackPassedMask[64];
uint64_t wLongCastlePath, wShortCastlePath;
uint64_t bLongCastlePath, bShortCastlePath;
uint64_t lightSquares;
uint64_t notFileA, notFileH;
uint64_t cornerA1, cornerA8, cornerH1, cornerH8;

namespace {

bool tablesBuilt = false;

// Reads squareMask, so it can run only after initSquareMasks.
uint64_t squares(std::initializer_list<int> list) {
    uint64_t b = 0;
    for (int s : list) b |= squareMask[s];
    return b;
}

// Which occupancy bit stands for (row, file) on each kind of line.
int lineBit(LineKind kind, int row, int file) {
    // The walk stops where this bit of occ is set, so this fixes the bit order of the occupancy
    // index. Example: on a rank the square at file 5 is bit 5; on a file the square at row 2 is
    // bit 5; on an A8H1 diagonal the square at row 2, file 4 is bit 2.
    switch (kind) {
        case RANK_LINE: return file;
        case FILE_LINE: return 7 - row;
        case DIAG_A8H1_LINE: return row < file ? row : file;
        default: return (7 - row) < file ? 7 - row : file;
    }
}

// Walks both rays of one line from s for one occupancy value.
void walkLine(int s, int occ, LineKind kind, int dr, int df, uint64_t& attacks, int& mobility) {
    attacks = 0;
    mobility = 0;
    // Each ray starts one step from s, so the bit for s itself in occ is never read. A square
    // joins attacks before the occupancy test, so the first occupied square counts as attacked,
    // while mobility counts only empty squares. Example: on a rank, s at file 0 with occ bit 2 set
    // gives attacks on files 1 and 2 and a mobility of 1.
    for (int sign = -1; sign <= 1; sign += 2) {
        int row = ROW(s), file = COL(s);
        for (;;) {
            row += sign * dr;
            file += sign * df;
            if (row < 0 || row > 7 || file < 0 || file > 7) break;
            attacks |= squareMask[squareAt(row, file)];
            if (occ & (1 << lineBit(kind, row, file))) break;
            ++mobility;
        }
    }
}

// Square masks, the rows and files, and the rank-and-file lines.
void initSquareMasks() {
    for (int i = 0; i < 8; ++i) fileMask[i] = rowMask[i] = 0;
    for (int s = 0; s < 64; ++s) {
        squareMask[s] = 1ULL << s;
        fileMask[COL(s)] |= squareMask[s];
        rowMask[ROW(s)] |= squareMask[s];
    }
    // rookLines includes s itself, since both its row and its file contain it.
    for (int s = 0; s < 64; ++s) rookLines[s] = fileMask[COL(s)] | rowMask[ROW(s)];
}

// The castling paths, the file masks for pawn-capture shifts and the corner blocks.
void initFixedMasks() {
    wLongCastlePath = squares({SQ_B1, SQ_C1, SQ_D1});
    wShortCastlePath = squares({SQ_F1, SQ_G1});
    bLongCastlePath = squares({SQ_B8, SQ_C8, SQ_D8});
    bShortCastlePath = squares({SQ_F8, SQ_G8});
    notFileA = ~fileMask[FILE_A];
    notFileH = ~fileMask[FILE_H];
    cornerA1 = squares({SQ_A1, SQ_B1, SQ_A2, SQ_B2});
    cornerA8 = squares({SQ_A8, SQ_B8, SQ_A7, SQ_B7});
    cornerH1 = squares({SQ_G1, SQ_H1, SQ_G2, SQ_H2});
    cornerH8 = squares({SQ_G8, SQ_H8, SQ_G7, SQ_H7});
}

// Each square's bit on the rotated boards, and where its file and diagonals lie there.
void initRotations() {
    for (int s = 0; s < 64; ++s) {
        mask45C[s] = 1ULL << rotate45C[s];
        mask45AC[s] = 1ULL << rotate45AC[s];
        mask90[s] = 1ULL << rotate90[s];
        fileShift[s] = static_cast<uint8_t>(rowShift[rotate90[s]]);
        diagShiftC[s] = static_cast<uint8_t>(diagStart[rotate45C[s]]);
        diagMaskC[s] = static_cast<uint8_t>(diagMask[rotate45C[s]]);
        diagShiftAC[s] = static_cast<uint8_t>(diagStart[rotate45AC[s]]);
        diagMaskAC[s] = static_cast<uint8_t>(diagMask[rotate45AC[s]]);
    }
}

// The squares a pawn of colour attacks from s: one rank forward, one file to either side.
uint64_t pawnAttacksFrom(int s, int colour) {
    // A pawn on its colour's last row gets no attacks. On FILE_A or FILE_H only one side is added,
    // so ahead ± ONE_FILE never wraps to the other edge.
    if (ROW(s) == (colour == WHITE ? RANK_8 : RANK_1)) return 0;
    const int ahead = s + forwardStep(colour);
    uint64_t set = 0;
    if (COL(s) != FILE_A) set |= squareMask[ahead - ONE_FILE];
    if (COL(s) != FILE_H) set |= squareMask[ahead + ONE_FILE];
    return set;
}

void initPawnAttacks() {
    for (int s = 0; s < 64; ++s) {
        whitePawnAttacks[s] = pawnAttacksFrom(s, WHITE);
        blackPawnAttacks[s] = pawnAttacksFrom(s, BLACK);
    }
}

// Knight and king destinations, through the mailbox so that no offset wraps an edge.
void initLeaperMoves() {
    for (int s = 0; s < 64; ++s) {
        knightMoves[s] = kingMoves[s] = 0;
        for (int i = 0; i < 8; ++i) {
            int t = mailbox120[mailbox64[s] + knightOffsets[i]];
            if (t != -1) knightMoves[s] |= squareMask[t];
            t = mailbox120[mailbox64[s] + kingOffsets[i]];
            if (t != -1) kingMoves[s] |= squareMask[t];
        }
    }
}

// The slider attack and mobility tables for every square and line occupancy, then the
// diagonal lines through each square.
void initLineTables() {
    for (int s = 0; s < 64; ++s) {
        for (int occ = 0; occ < 256; ++occ) {
            walkLine(s, occ, RANK_LINE, 0, 1, rankAttacks[s][occ], rankMobility[s][occ]);
            walkLine(s, occ, FILE_LINE, 1, 0, fileAttacks[s][occ], fileMobility[s][occ]);
            walkLine(s, occ, DIAG_A8H1_LINE, 1, 1, diagA8H1Attacks[s][occ], diagA8H1Mobility[s][occ]);
            walkLine(s, occ, DIAG_H8A1_LINE, 1, -1, diagH8A1Attacks[s][occ], diagH8A1Mobility[s][occ]);
        }
    }
    // Diagonal attacks on an empty line leave out s, so it is added here to match rookLines.
    for (int s = 0; s < 64; ++s) bishopLines[s] = diagA8H1Attacks[s][0] | diagH8A1Attacks[s][0] | squareMask[s];
}

void initPopCounts() {
    for (int v = 0; v < 256; ++v) {
        int n = 0;
        for (int k = 0; k < 8; ++k) n += (v >> k) & 1;
        popCount8[v] = static_cast<uint8_t>(n);
    }
}

// The line kind of each pair of squares; each iteration writes its own row only.
void initDirections() {
#pragma omp parallel for schedule(static)
    // The file test comes before the diagonals because a8 and a1 (0 and 56) differ by 56, a
    // multiple of 7. d = 63 for a8 and h1 is a multiple of both 9 and 7, and the 9 test comes
    // first. Example: b7 (9) and a8 (0) differ by 9, giving A8H1; g7 (14) and h8 (7) differ by 7,
    // giving H8A1.
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            int d = a - b;
            if (a == b) direction[a][b] = NO_LINE;
            else if (COL(a) == COL(b)) direction[a][b] = FILE_LINE;
            else if (ROW(a) == ROW(b)) direction[a][b] = RANK_LINE;
            else if (d % 9 == 0) direction[a][b] = DIAG_A8H1_LINE;
            else if (d % 7 == 0) direction[a][b] = DIAG_H8A1_LINE;
            else direction[a][b] = NO_LINE;
        }
    }
}

// The squares strictly between two squares of a line kind, from the directions.
void initBetween() {
    // By line kind.
    static const int step[5] = {0, 1, 8, 7, 9};
    for (int a = 0; a < 64; ++a) {
        betweenSquares[a][a] = 0;
        for (int b = a + 1; b < 64; ++b) {
            uint64_t between = 0;
            int dir = direction[a][b];
            if (dir != NO_LINE) {
                // step is indexed by the LineKind value, so e is the square distance of one step
                // along that line. k runs from 1 to (b - a) / e - 1, which gives only the inner
                // squares. Example: a8 (0) to d5 (27) is A8H1, e = 9, 27 / 9 = 3, so squares 9 and
                // 18.
                int e = step[dir];
                for (int k = 1; k < (b - a) / e; ++k) between |= squareMask[a + k * e];
            }
            // Filled only for a < b and mirrored, so either order of the two squares reads the
            // same set; direction must already be built.
            betweenSquares[a][b] = betweenSquares[b][a] = between;
        }
    }
}

// The light squares and the passed-pawn masks of the evaluation.
void initEvalMasks() {
    // a8 is light, and so is every square an even number of rows and files from it.
    lightSquares = 0;
    for (int s = 0; s < 64; ++s) {
        if ((ROW(s) + COL(s)) % 2 == 0) lightSquares |= squareMask[s];
    }
    for (int s = 0; s < 64; ++s) {
        int row = ROW(s), file = COL(s);
        whitePassedMask[s] = blackPassedMask[s] = 0;
        for (int r = 0; r < 8; ++r) {
            for (int f = file - 1; f <= file + 1; ++f) {
                if (f < 0 || f > 7) continue;
                // whitePassedMask holds the rows numbered below the pawn's row, toward square 0,
                // on its own file and the neighbouring files; blackPassedMask holds the rows
                // above. A pawn on an edge file gets only two files.
                if (r < row) whitePassedMask[s] |= squareMask[squareAt(r, f)];
                if (r > row) blackPassedMask[s] |= squareMask[squareAt(r, f)];
            }
        }
    }
}

// Each iteration writes its own row only.
void initDistance() {
#pragma omp parallel for schedule(static)
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            int dr = std::abs(ROW(a) - ROW(b)), df = std::abs(COL(a) - COL(b));
            // The larger of the row and file gaps, so a8 (0) to h1 (63) is 7 and a8 to c7 (10) is
            // 2.
            distance[a][b] = dr > df ? dr : df;
        }
    }
}

}  // namespace

// Each step reads only the tables of the steps before it.
void init() {
    if (tablesBuilt) return;
    tablesBuilt = true;
    std::cout << "#Initializing tables ..." << std::endl;
    // For example, squares() and walkLine need squareMask, and initBetween needs direction.
    initSquareMasks();
    initFixedMasks();
    initRotations();
    initPawnAttacks();
    initLeaperMoves();
    initLineTables();
    initPopCounts();
    initDirections();
    initBetween();
    initEvalMasks();
    initDistance();
    std::cout << "#Tables ready." << std::endl;
}
