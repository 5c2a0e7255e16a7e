// The position's incrementally kept values against the same values computed from
// scratch. Take back undoes the keys by XOR, so a wrong XOR in make cancels itself
// and only such a comparison finds it. Built with DRAL_CHECK_BOARD (the Debug and
// sanitizer builds), make and take back check after every move and stop the
// program on a difference; the Release build compiles the hook out.
#pragma once
#include <cstdint>
#include <string>

#include "board/move.h"

class Board;

// What the men's placement alone gives, by colour index (White 0).
struct PlacementFacts {
    uint64_t occupied[2];
    uint64_t rotated[3][2];  // the occupancy in the 90, 45C and 45AC layouts
    uint64_t doubled;        // squares that two piece boards both hold
    int kingSquare[2];       // -1 unless the colour has exactly one king
    uint64_t zPair, zpPair;  // the position keys as make keeps them, null moves aside
    int count[2][KING];      // by piece code, PAWN..QUEEN
    int men[2];              // the king included
    int materialBalance;     // White minus Black
    int signature[2];
};

// The facts of the men given by colour index and piece code (PAWN..KING; code 0 unread).
PlacementFacts placementFacts(const uint64_t men[2][KING + 1]);
// The facts of b's own piece boards.
PlacementFacts placementFacts(const Board& b);
// What b keeps that differs from f, named ("z1 differs from scratch"); empty when nothing does.
std::string placementMismatch(const Board& b, const PlacementFacts& f);
// The same against the facts of b's own piece boards, z1 turned by the null moves made since set-up.
std::string positionMismatch(const Board& b);
// On a mismatch: a message naming it, the step it followed (`after`) and b's FEN, then abort.
void checkPosition(const Board& b, const char* after);

#ifdef DRAL_CHECK_BOARD
// Checks the position when the make or take back it stands in returns, by whichever return.
struct PositionCheckOnReturn {
    const Board& board;
    const char* after;
    ~PositionCheckOnReturn() { checkPosition(board, after); }
};
#define DRAL_CHECK_ON_RETURN(b, after) const PositionCheckOnReturn positionCheck{b, after}
#else
#define DRAL_CHECK_ON_RETURN(b, after) static_cast<void>(0)
#endif
