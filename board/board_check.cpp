// The position's values computed from scratch, and the check of make and take back
// against them.
#include "board/board_check.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "board/board.h"

namespace {

// Maps a colour index back to its colour: 0 is WHITE, anything else BLACK.
constexpr int colourOfIndex(int c) { return c == 0 ? WHITE : BLACK; }

// The position as FEN, for the failure message only. The move number counts from
// ply 0.
std::string fenOf(const Board& b) {
    std::string fen;
    // Ranks run from RANK_8 up to RANK_1, so the rows come out top first as FEN wants; each run of
    // empty squares is written as one digit before the next man and at the row's end, e.g. three
    // empties then a black rook give "3r".
    for (int row = RANK_8; row <= RANK_1; ++row) {
        int empty = 0;
        for (int col = FILE_A; col <= FILE_H; ++col) {
            int colour, piece;
            b.getPieceFromBBs(squareAt(row, col), colour, piece);
            if (piece == NO_PIECE) {
                ++empty;
                continue;
            }
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            const char letter = pieceLetters[piece];
            // White's letters are lifted to upper case from the table's letter, so 'r' becomes
            // 'R'.
            fen += colour == WHITE ? static_cast<char>(letter - 'a' + 'A') : letter;
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (row != RANK_1) fen += '/';
    }
    fen += b.sideToMove() == WHITE ? " w " : " b ";
    const int castle = b.getCastle();
    if (castle & CASTLE_WHITE_SHORT) fen += 'K';
    if (castle & CASTLE_WHITE_LONG) fen += 'Q';
    if (castle & CASTLE_BLACK_SHORT) fen += 'k';
    if (castle & CASTLE_BLACK_LONG) fen += 'q';
    // Only the four low bits are castling rights; none of them set writes '-'.
    if (!(castle & 15)) fen += '-';
    const int ep = b.getEp();
    // Zero means no en-passant square; the range test keeps the file and rank letters in bounds,
    // with row 0 giving '8'.
    if (ep > 0 && ep < 64) {
        fen += ' ';
        fen += static_cast<char>('a' + COL(ep));
        fen += static_cast<char>('8' - ROW(ep));
    } else {
        fen += " -";
    }
    // Plies 0 and 1 give move 1, ply 2 gives move 2.
    return fen + ' ' + std::to_string(b.getFifty()) + ' ' + std::to_string(b.nMoves() / 2 + 1);
}

}  // namespace

PlacementFacts placementFacts(const uint64_t men[2][KING + 1]) {
    PlacementFacts f{};
    for (int c = 0; c < 2; ++c) {
        for (int p = PAWN; p <= KING; ++p) {
            uint64_t m = men[c][p];
            // Squares already claimed by any earlier board are caught before m joins the
            // occupancy, so each pair of boards is compared once.
            f.doubled |= (f.occupied[0] | f.occupied[1]) & m;
            f.occupied[c] |= m;
            int n = 0;
            for (; m; ++n) {
                const int sq = popLow(m);
                f.rotated[0][c] |= 1ULL << rotate90[sq];
                f.rotated[1][c] |= 1ULL << rotate45C[sq];
                f.rotated[2][c] |= 1ULL << rotate45AC[sq];
                // Each key pair holds both words, so one XOR on the pair updates both halves at
                // once.
                f.zPair ^= positionKeyPairs[c][p][sq];
                if (p == PAWN) f.zpPair ^= pawnKeyPairs[c][sq];
            }
            f.men[c] += n;
            if (p == KING) {
                // The king is counted among the men but not in the kind counts, the signature or
                // the material balance.
                f.kingSquare[c] = n == 1 ? lsb(men[c][KING]) : -1;
                continue;
            }
            f.count[c][p] = n;
            if (n) f.signature[c] |= signatureBit[p];
            // White adds and Black subtracts: two White rooks against one Black rook give plus one
            // rook's value.
            f.materialBalance += (c == 0 ? n : -n) * pieceVal[p];
        }
    }
    return f;
}

std::string placementMismatch(const Board& b, const PlacementFacts& f) {
    // With two men on a square the other facts cannot match, so this is reported first.
    if (f.doubled) return "two men on one square";
    static const char* const LAYOUTS[3] = {"90", "45C", "45AC"};
    for (int c = 0; c < 2; ++c) {
        const int colour = colourOfIndex(c);
        // The message is built only on a difference: the check runs at every move.
        auto differs = [c](const std::string& what) {
            return std::string(c == 0 ? "White's " : "Black's ") + what + " differs from scratch";
        };
        if (b.pieces(colour) != f.occupied[c]) return differs("occupancy");
        for (int k = 0; k < 3; ++k)
            if (b.*ROTATED_BOARDS[k][c] != f.rotated[k][c]) return differs(std::string(LAYOUTS[k]) + " occupancy");
        if (b.kingSquare(colour) != f.kingSquare[c]) return differs("king square");
        for (int p = PAWN; p <= QUEEN; ++p)
            if (b.stats.count(colour, p) != f.count[c][p]) return differs(std::string("count of ") + pieceLetters[p]);
        if (b.stats.men(colour) != f.men[c]) return differs("count of men");
        if (b.stats.signature(colour) != f.signature[c]) return differs("material signature");
    }
    if (b.stats.materialBalance != f.materialBalance) return "the material balance differs from scratch";
    const uint64_t key = b.zPair ^ f.zPair, pawnKey = b.zpPair ^ f.zpPair;
    // The low half is z1 and the high half z2, so a nonzero low word names z1.
    if (key & 0xFFFFFFFFu) return "z1 differs from scratch";
    if (key >> 32) return "z2 differs from scratch";
    if (pawnKey & 0xFFFFFFFFu) return "zp1 differs from scratch";
    if (pawnKey >> 32) return "zp2 differs from scratch";
    return "";
}

PlacementFacts placementFacts(const Board& b) {
    // Zeroed so that code 0, which placementFacts never reads, holds no garbage.
    uint64_t men[2][KING + 1] = {};
    for (int c = 0; c < 2; ++c)
        for (int p = PAWN; p <= KING; ++p) men[c][p] = b.pieces(colourOfIndex(c), p);
    return placementFacts(men);
}

std::string positionMismatch(const Board& b) {
    // NULL_MOVE_KEY is 32 bits wide, so it turns only z1; an even number of null moves cancels
    // out.
    PlacementFacts f = placementFacts(b);
    // Only the search makes null moves, and takes them back before the game goes on.
    for (int i = b.historyBase; i < b.nMoves(); ++i)
        if (b.history.entries[i].move.isNullMove()) f.zPair ^= NULL_MOVE_KEY;
    return placementMismatch(b, f);
}

void checkPosition(const Board& b, const char* after) {
    const std::string fault = positionMismatch(b);
    // An empty message means every value matched.
    if (fault.empty()) return;
    std::cerr << "board check after " << after << ": " << fault << "; position " << fenOf(b) << std::endl;
    // std::endl flushes the message before abort ends the process.
    std::abort();
}
