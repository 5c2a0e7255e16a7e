// The packed move word, per-ply move lists and the history table of move ordering.
#pragma once
#include <cassert>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Colours and pieces.
enum { EMPTY = 0, BLACK = 1, WHITE = 2 };
enum { NO_PIECE = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6 };

constexpr int COL(int sq) { return sq & 7; }
constexpr int ROW(int sq) { return sq >> 3; }
// The rows ROW gives, by rank: row 0 is rank 8.
constexpr int RANK_8 = 0, RANK_7 = 1, RANK_6 = 2, RANK_5 = 3, RANK_4 = 4, RANK_3 = 5, RANK_2 = 6, RANK_1 = 7;
// The files COL gives: file 0 is the a-file.
constexpr int FILE_A = 0, FILE_B = 1, FILE_C = 2, FILE_D = 3, FILE_E = 4, FILE_F = 5, FILE_G = 6, FILE_H = 7;
constexpr int XSIDE(int colour) { return colour ^ 3; }
// A colour's index in the tables by colour: White 0, Black 1. Anything else would
// index past them, which the Debug build stops here.
constexpr int colourIndex(int colour) {
    assert(colour == WHITE || colour == BLACK);
    return WHITE - colour;
}
// Square steps (square 0 is a8, 8 squares a rank): a rank nearer rank 8 is -ONE_RANK,
// a file nearer the a-file -ONE_FILE.
constexpr int ONE_RANK = 8;
constexpr int ONE_FILE = 1;
// The square on a row and a file: what ROW and COL take apart.
constexpr int squareAt(int row, int col) { return row * ONE_RANK + col; }
// The step of one rank forward for colour's pawns: White's go towards rank 8, down the numbers.
constexpr int forwardStep(int colour) { return colour == WHITE ? -ONE_RANK : ONE_RANK; }

// Squares, 0 = a8 .. 63 = h1.
constexpr int SQ_A8 = 0, SQ_B8 = 1, SQ_C8 = 2, SQ_D8 = 3, SQ_E8 = 4, SQ_F8 = 5, SQ_G8 = 6, SQ_H8 = 7;
constexpr int SQ_A7 = 8, SQ_B7 = 9, SQ_C7 = 10, SQ_D7 = 11, SQ_E7 = 12, SQ_F7 = 13, SQ_G7 = 14, SQ_H7 = 15;
constexpr int SQ_A6 = 16, SQ_B6 = 17, SQ_C6 = 18, SQ_D6 = 19, SQ_E6 = 20, SQ_F6 = 21, SQ_G6 = 22, SQ_H6 = 23;
constexpr int SQ_A5 = 24, SQ_B5 = 25, SQ_C5 = 26, SQ_D5 = 27, SQ_E5 = 28, SQ_F5 = 29, SQ_G5 = 30, SQ_H5 = 31;
constexpr int SQ_A4 = 32, SQ_B4 = 33, SQ_C4 = 34, SQ_D4 = 35, SQ_E4 = 36, SQ_F4 = 37, SQ_G4 = 38, SQ_H4 = 39;
constexpr int SQ_A3 = 40, SQ_B3 = 41, SQ_C3 = 42, SQ_D3 = 43, SQ_E3 = 44, SQ_F3 = 45, SQ_G3 = 46, SQ_H3 = 47;
constexpr int SQ_A2 = 48, SQ_B2 = 49, SQ_C2 = 50, SQ_D2 = 51, SQ_E2 = 52, SQ_F2 = 53, SQ_G2 = 54, SQ_H2 = 55;
constexpr int SQ_A1 = 56, SQ_B1 = 57, SQ_C1 = 58, SQ_D1 = 59, SQ_E1 = 60, SQ_F1 = 61, SQ_G1 = 62, SQ_H1 = 63;

// The row of colour's rank named as White's (Black's mirrored), and the same read back:
// relativeRow(BLACK, RANK_7) is Black's seventh rank, the row of RANK_2.
constexpr int relativeRow(int colour, int row) { return colour == WHITE ? row : RANK_1 - row; }
// A colour's pawn ranks: the last (where it promotes), the seventh (one push from it)
// and the rank a double step lands on. The last-rank test compares the square, which
// the generators' loops do more cheaply than its row.
constexpr bool onLastRank(int colour, int sq) { return colour == WHITE ? sq <= SQ_H8 : sq >= SQ_A1; }
constexpr int seventhRank(int colour) { return relativeRow(colour, RANK_7); }
constexpr int doubleStepRank(int colour) { return relativeRow(colour, RANK_4); }

// The square a file letter and a rank digit name ("e4" is SQ_E4). Plain arithmetic: text
// off a..h or 1..8 gives a number off the board or some other square, so each reader tests
// the characters (or, like the console's move command, the value) itself.
constexpr int squareOf(char file, char rank) { return squareAt('8' - rank, file - 'a'); }

// Castle-right bits of Board::castle.
enum { CASTLE_WHITE_SHORT = 1, CASTLE_WHITE_LONG = 2, CASTLE_BLACK_SHORT = 4, CASTLE_BLACK_LONG = 8 };

// One castling: the right it needs and where king and rook stand before and after it.
struct CastleSquares {
    int right;
    int kingFrom, kingTo;
    int rookFrom, rookTo;
};

constexpr CastleSquares castleSquares(int colour, bool kingSide) {
    return colour == WHITE ? (kingSide ? CastleSquares{CASTLE_WHITE_SHORT, SQ_E1, SQ_G1, SQ_H1, SQ_F1}
                                       : CastleSquares{CASTLE_WHITE_LONG, SQ_E1, SQ_C1, SQ_A1, SQ_D1})
                           : (kingSide ? CastleSquares{CASTLE_BLACK_SHORT, SQ_E8, SQ_G8, SQ_H8, SQ_F8}
                                       : CastleSquares{CASTLE_BLACK_LONG, SQ_E8, SQ_C8, SQ_A8, SQ_D8});
}

// Flag-byte bits of the move word.
enum : uint32_t {
    MF_CAPTURE = 1u << 24,
    MF_CASTLE = 1u << 25,
    MF_EP = 1u << 26,
    MF_PAWN2 = 1u << 27,
    MF_PAWN = 1u << 28,
    MF_PROM = 1u << 29,
};

// Bits 0-7 from, 8-15 to, 16-18 piece, 19-21 captured, 22-23 promotion - 2, 24-29 flags.
class Move {
public:
    uint32_t word;

    Move() = default;
    constexpr Move(int packed) : word(static_cast<uint32_t>(packed)) {}
    constexpr Move(int from, int to, int piece, int flagByte)
        : word(pack(from, to, piece, static_cast<uint32_t>(flagByte) << 24)) {}
    // The one packing of the word: the parts must be in range, the flags are MF_* bits.
    // Every generator builds its moves here, so it is always inlined.
    __attribute__((always_inline)) static constexpr Move build(int from, int to, int piece, uint32_t flags,
                                                               int captured = NO_PIECE) {
        return Move(static_cast<int>(pack(from, to, piece, flags, captured)));
    }
    Move(const Move&) = default;
    Move& operator=(const Move&) = default;

    Move& nullmove() { word = 0; return *this; }
    // From a8 to a8, which no generator builds: make plays it as the null move.
    bool isNullMove() const { return (word & 0xFFFF) == 0; }

    int from() const { return word & 0xFF; }
    int to() const { return (word >> 8) & 0xFF; }
    int getPiece() const { return (word >> 16) & 7; }
    int getCapturedPiece() const { return (word >> 19) & 7; }
    int getPromPiece() const { return ((word >> 22) & 3) + 2; }
    uint32_t isCapture() const { return word & MF_CAPTURE; }
    uint32_t isCastleMove() const { return word & MF_CASTLE; }
    uint32_t isEpCapture() const { return word & MF_EP; }
    uint32_t isPawn2Squares() const { return word & MF_PAWN2; }
    uint32_t isPawnMove() const { return word & MF_PAWN; }
    uint32_t isPromotion() const { return word & MF_PROM; }
    // The flag byte, 0 for a move that is neither a pawn move nor a capture nor castling.
    uint32_t getSpecial() const { return word >> 24; }
    // A capture or a pawn move: no position before it can come back.
    uint32_t isIrreversible() const { return word & (MF_CAPTURE | MF_PAWN); }

    void setFrom(int sq) { word = (word & ~0xFFu) | (sq & 0xFF); }
    void setTo(int sq) { word = (word & ~0xFF00u) | (sq & 0xFF) << 8; }
    void setCapturedPiece(int p) { word = (word & ~(7u << 19)) | (p & 7) << 19; }
    // Promotion piece code 2..5 into bits 22-23 (bit 29 is the caller's).
    void setPromPiece(int p) { word = (word & ~(3u << 22)) | ((p - 2) & 3) << 22; }
    void setSpecial(int flagByte) { word = (word & 0x00FFFFFFu) | static_cast<uint32_t>(flagByte & 0xFF) << 24; }

    // Squares decide; the promotion code counts only when the left-hand word promotes.
    bool operator==(const Move& o) const {
        uint32_t d = word ^ o.word;
        return (word & MF_PROM) ? (d & 0xC0FFFFu) == 0 : (d & 0xFFFFu) == 0;
    }
    bool operator!=(const Move& o) const { return !(*this == o); }
    bool isEmpty() const { return *this == Move(0); }

    // Coordinate notation (e2e4, e7e8q).
    std::string toString() const;

private:
    static constexpr uint32_t pack(int from, int to, int piece, uint32_t flags, int captured = NO_PIECE) {
        // The captured code last: the cheapest order in the generators' capture loops.
        return static_cast<uint32_t>(from | to << 8 | piece << 16) | flags | static_cast<uint32_t>(captured) << 19;
    }
};

std::ostream& operator<<(std::ostream& os, const Move& m);

// A capture of `captured` on `to`: the capture bit and the captured code (a pawn's
// flag is the caller's).
__attribute__((always_inline)) constexpr Move captureMove(int from, int to, int piece, int captured) {
    return Move::build(from, to, piece, MF_CAPTURE, captured);
}

// An en-passant capture: the captured pawn's code, but no capture bit.
__attribute__((always_inline)) constexpr Move epCaptureMove(int from, int to) {
    return Move::build(from, to, PAWN, MF_EP | MF_PAWN, PAWN);
}

// The king's move of a castling (flag byte: the castling bit alone).
constexpr Move castleMove(int colour, bool kingSide) {
    return Move::build(castleSquares(colour, kingSide).kingFrom, castleSquares(colour, kingSide).kingTo, KING,
                       MF_CASTLE);
}

// Room for any position set up from text; pushes past it are dropped.
constexpr int MOVESTACK_SIZE = 256;

class MoveStack {
public:
    int count;
    Move moves[MOVESTACK_SIZE];
    int score[MOVESTACK_SIZE];
    int seeValue[MOVESTACK_SIZE];
    Move killer1;
    Move killer2;

    MoveStack() : count(0) {}
    MoveStack& operator=(const MoveStack& o);

    void push(const Move& m) {
        if (count < MOVESTACK_SIZE) moves[count++] = m;
    }
    // The four promotions of m, queen first (pushPromotions below).
    void pushProm(Move& m);
    void addKiller(const Move& m) {
        if (m.isCapture() || m.word == killer1.word) return;
        killer2 = killer1;
        killer1 = m;
    }
    int findKiller(const Move& m) const {
        if (killer1 == m) return 1;
        if (killer2 == m) return 2;
        return 0;
    }
    int size() const { return count; }
};

// Appends the four promotions of m to a list (anything with push): queen, rook,
// knight, bishop. m keeps the bishop word.
template <class List>
inline void pushPromotions(List& list, Move& m) {
    static constexpr int order[4] = {QUEEN, ROOK, KNIGHT, BISHOP};
    for (int piece : order) {
        m.setPromPiece(piece);
        list.push(m);
    }
}

inline void MoveStack::pushProm(Move& m) { pushPromotions(*this, m); }

class HistHeuristic {
public:
    int counter[4096];
    HistHeuristic() { reset(); }
    void reset();
    // A move's counter: one per (to, from) pair, whichever side moves.
    static int indexOf(const Move& m) { return m.to() * 64 + m.from(); }
    // Halves the table before a counter could overflow.
    void add(const Move& m, int bonus) {
        int& c = counter[indexOf(m)];
        c += bonus;
        if (c > (1 << 30) || c < -(1 << 30)) halve();
    }

private:
    void halve();
};

Move findMove(const MoveStack& list, int from, int to, int promPiece);
bool moveInList(const Move& m, const std::vector<Move>& v);

// Rank comparisons on rows (ROW, RANK_*): a higher rank is a smaller row, so a bare
// `row >= RANK_6` means rank 6 or lower. These read the way they compare.
constexpr bool rankAtLeast(int row, int rank) { return row <= rank; }  // on rank or nearer rank 8
constexpr bool rankAtMost(int row, int rank) { return row >= rank; }   // on rank or nearer rank 1
