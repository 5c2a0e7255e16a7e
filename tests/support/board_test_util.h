// Small helpers shared by the board tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "support/position.h"
#include "support/squares.h"

namespace boardtest {

using dral_test::coord;
using dral_test::setUp;
using dral_test::sq;
using dral_test::startPosition;

inline std::vector<std::string> listOf(const Board& b, int ply) {
    std::vector<std::string> out;
    for (int i = 0; i < b.moveStacks[ply].count; ++i) out.push_back(coord(b.moveStacks[ply].moves[i]));
    return out;
}

inline std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        if (end > pos) out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// A placement no game reaches (a king en prise, a crowd of queens), built past
// the set-up checks: the generators must still stay in bounds on it, since a
// side switch ("dd S") can leave a king en prise too. No castling, no ep.
inline Board* setUpUnreachable(const std::string& placement, int sideToMove) {
    Board* b = Board::getHandle();
    ByteBoard bb;
    int square = 0;
    for (char c : placement) {
        if (c == '/') continue;
        if (c >= '1' && c <= '8') {
            square += c - '0';
            continue;
        }
        const std::string kinds = "pnbrqk";
        const std::size_t kind = kinds.find(static_cast<char>(c | 0x20));
        EXPECT_NE(kind, std::string::npos) << placement;
        bb.set(square++, c >= 'a' ? 1 : 2, static_cast<int>(kind) + 1);
    }
    EXPECT_EQ(square, 64) << placement;
    startPosition();
    b->side = sideToMove;
    b->initKeysFromByteBoard(bb);
    b->initBitBoardsFromByteBoard(bb);
    b->initStatsFromBitboards();
    b->castle = 0;
    b->ep = 0;
    return b;
}

// The game state of the initial position: side, rights, counters and kings.
inline void expectStartState(const Board& b) {
    EXPECT_EQ(b.side, 2);
    EXPECT_EQ(b.castle, 15);
    EXPECT_EQ(b.ep, 0);
    EXPECT_EQ(b.fifty, 0);
    EXPECT_EQ(b.plyCount, 0);
    EXPECT_EQ(b.wKingSquare, 60);
    EXPECT_EQ(b.bKingSquare, 4);
}

// The list entry with that coordinate text.
inline Move findIn(const Board& b, int ply, const std::string& text) {
    for (int i = 0; i < b.moveStacks[ply].count; ++i)
        if (coord(b.moveStacks[ply].moves[i]) == text) return b.moveStacks[ply].moves[i];
    ADD_FAILURE() << "no move " << text;
    return Move(0);
}

}  // namespace boardtest
