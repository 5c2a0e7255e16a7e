// The global Board set up for a test, its set-up chatter swallowed.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "support/capture.h"

namespace dral_test {

// The Board set up from fen; a FEN it refuses fails the test.
inline Board* setUp(const std::string& fen) {
    Board* b = Board::getHandle();
    std::string text = fen;
    bool ok = false;
    captureOf([&] { ok = b->setupFEN(text); });
    EXPECT_TRUE(ok) << fen;
    return b;
}

inline Board* startPosition() {
    Board* b = Board::getHandle();
    captureOf([&] { b->initialize(); });
    return b;
}

}  // namespace dral_test
