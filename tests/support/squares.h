// Squares and moves as coordinate text for the tests, written out apart from the
// engine's own text routines so that those are checked against something else.
#pragma once
#include <string>

#include "board/move.h"

namespace dral_test {

// "e4" -> its square (a8 = 0, h1 = 63).
inline int sq(const std::string& name) { return (name[0] - 'a') + 8 * ('8' - name[1]); }

// The move as from and to square, then the promotion letter if any: "e7e8q".
inline std::string coord(const Move& m) {
    std::string s;
    s += static_cast<char>('a' + (m.from() & 7));
    s += static_cast<char>('8' - (m.from() >> 3));
    s += static_cast<char>('a' + (m.to() & 7));
    s += static_cast<char>('8' - (m.to() >> 3));
    if (m.isPromotion()) s += "??nbrq"[m.getPromPiece()];
    return s;
}

}  // namespace dral_test
