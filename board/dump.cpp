// Text views of the Board for the operator.
#include <string>

#include "board/board.h"
#include "shell/console.h"
#include "shell/input.h"

// Sets rows to eight strings of eight '0's, then puts a '1' at row ROW(sq), column COL(sq) for
// each set bit of bb; rows must point at eight strings, and whatever they held before is
// overwritten.
void Board::dumpBitBoard(uint64_t bb, std::string rows[8]) {
    for (int r = 0; r < 8; ++r) rows[r].assign(8, '0');
    for (int sq = 0; sq < 64; ++sq) {
        if ((bb >> sq) & 1u) rows[ROW(sq)][COL(sq)] = '1';
    }
}

// Builds a byte board from the bitboards and prints it rank 8 first, file a first on each line,
// under a header naming the side to move and plyCount. Men are shown by pieceLetters, shifted to
// capitals for White; empty squares show a blank on light squares and a dot on the others.
void Board::dump() {
    ByteBoard bb;
    initByteBoardFromBitBoards(bb);
    const char* separator = "  |-+-+-+-+-+-+-+-|";
    tout << "   A B C D E F G H    " << (side == WHITE ? "WHITE " : "BLACK ") << "TO MOVE" << "  No# " << plyCount
         << std::endl;
    tout << separator << std::endl;
    for (char rank = '8'; rank >= '1'; --rank) {
        std::string line = " ";
        line += rank;
        for (char file = 'a'; file <= 'h'; ++file) {
            const int sq = squareOf(file, rank);
            line += '|';
            int piece = bb.getPiece(sq);
            // Any other code counts as an empty square, which also keeps the pieceLetters index in
            // range.
            if (piece >= PAWN && piece <= KING) {
                char c = pieceLetters[piece];
                if (bb.getColor(sq) == WHITE) c = char(c - 'a' + 'A');
                line += c;
            } else {
                line += (lightSquares & squareMask[sq]) ? ' ' : '.';
            }
        }
        line += '|';
        tout << line << std::endl;
        tout << separator << std::endl;
    }
}

namespace {

// One block of boards side by side: the label line, then row r of each board.
void printBlock(Board* b, const char* title, const char* const labels[], const uint64_t boards[], int n,
                bool trailingGap) {
    // Room for six boards only, so n may not exceed six; the callers pass four and six.
    std::string rows[6][8];
    for (int i = 0; i < n; ++i) b->dumpBitBoard(boards[i], rows[i]);
    tout << title << std::endl;
    std::string head;
    for (int i = 0; i < n; ++i) head += labels[i];
    tout << head << std::endl;
    for (int r = 0; r < 8; ++r) {
        std::string line;
        for (int i = 0; i < n; ++i) {
            line += rows[i][r];
            // Two blanks separate the boards; trailingGap adds them after the last one as well.
            if (trailingGap || i + 1 < n) line += "  ";
        }
        tout << line << std::endl;
    }
}

}  // namespace

void Board::dumpAllBitBoards() {
    // Each label is ten characters wide, a board's eight columns plus the two-blank gap, so every
    // label sits above its own board.
    static const char* const wLabels[] = {"wPieces   ", "wPiec45C  ", "wPiec45AC ", "wPiec90C  "};
    static const char* const bLabels[] = {"bPieces   ", "bPiec45C  ", "bPiec45AC ", "bPiec90C  "};
    const uint64_t wBoards[] = {wPieces, wPiec45C, wPiec45AC, wPiec90C};
    const uint64_t bBoards[] = {bPieces, bPiec45C, bPiec45AC, bPiec90C};
    printBlock(this, "------------------------- WHITE PIECES -----------------", wLabels, wBoards, 4, false);
    printBlock(this, "------------------------- BLACK PIECES -----------------", bLabels, bBoards, 4, false);

    // The individual piece boards follow only on the answer "j"; a failed read or any other word
    // ends the dump after the occupancy boards.
    tout << "WEITER (j/n)?  " << std::flush;
    // One word and the blank after it; the rest of its line is the console's.
    std::string answer;
    if (!input::readWord(answer, 79) || answer != "j") return;

    static const char* const wpLabels[] = {"wPawns    ", "wBishops  ", "wKnights  ",
                                           "wRooks    ", "wQueens   ", "wKing     "};
    static const char* const bpLabels[] = {"bPawns    ", "bBishops  ", "bKnights  ",
                                           "bRooks    ", "bQueens   ", "bKing     "};
    const uint64_t wp[] = {wPawns, wBishops, wKnights, wRooks, wQueens, wKing};
    const uint64_t bp[] = {bPawns, bBishops, bKnights, bRooks, bQueens, bKing};
    printBlock(this, "-------- INDIVIDUAL PIECES WHITE --------------------------", wpLabels, wp, 6, true);
    printBlock(this, "-------- INDIVIDUAL PIECES BLACK --------------------------", bpLabels, bp, 6, true);
}

// Each line pairs White's count of one kind with Black's, read from stats.
void Board::dumpStats() {
    const PositionStats& s = stats;
    tout << "nWhitePawns   = " << s.nWhitePawns << " --- " << "bBlackPawns   = " << s.bBlackPawns << std::endl;
    tout << "nWhiteBishops = " << s.nWhiteBishops << " --- " << "bBlackBishops = " << s.bBlackBishops << std::endl;
    tout << "nWhiteKnights = " << s.nWhiteKnights << " --- " << "bBlackKnights = " << s.bBlackKnights << std::endl;
    tout << "nWhiteRooks   = " << s.nWhiteRooks << " --- " << "bBlackRooks   = " << s.bBlackRooks << std::endl;
    tout << "nWhiteQueens  = " << s.nWhiteQueens << " --- " << "bBlackQueens  = " << s.bBlackQueens << std::endl;
    tout << "nWhitePieces  = " << s.nWhitePieces << " --- " << "bBlackPieces  = " << s.bBlackPieces << std::endl;
}
