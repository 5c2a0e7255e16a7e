// Time budget of one engine move from the clock fields.
#include <climits>

#include <gtest/gtest.h>

#include "shell/basic_stuff.h"
#include "shell/commands.h"

namespace {

struct BudgetCase {
    const char* what;
    // In the fixed-moves rows the expected budgets fit (clock - 6200) / movesLeft plus increment:
    // (300000 - 6200) / 40 = 7345, raised by a tenth to 8079 while plyCount is below 30, (6000 -
    // 6200) / 10 = -20, and (6199 - 6200) / 3 truncated to 0.
    int timeMode, movesPerControl, baseTime, increment, clock, movesLeft, plyCount;
    // The budget searchTimeBudget must return for this row, which may be negative.
    int expected;
};

// A row with movesPerControl 0 is a sudden-death case, and the control is baseTime. The other rows
// spread the clock over movesLeft.
const BudgetCase kCases[] = {
    {"fixed time per move", 0, 40, 10000, 0, 1, 1, 0, 10000},
    {"40 moves, early game gets 10% more", 1, 40, 300000, 0, 300000, 40, 0, 8079},
    {"40 moves, ply 29 is still early", 1, 40, 300000, 0, 300000, 40, 29, 8079},
    {"40 moves, from ply 30 on", 1, 40, 300000, 0, 300000, 40, 30, 7345},
    {"clock below the reserve goes negative", 1, 10, 300000, 0, 6000, 10, 30, -20},
    {"increment is added per move", 1, 40, 300000, 2000, 300000, 40, 30, 9345},
    {"division truncates toward zero", 1, 3, 300000, 0, 6199, 3, 40, 0},
    {"sudden death, full clock", 1, 0, 300000, 0, 300000, 40, 0, 6000},
    {"sudden death, half the clock", 1, 0, 300000, 0, 150000, 40, 0, 4500},
    {"sudden death, short clock takes 70% of the increment", 1, 0, 300000, 2000, 8000, 40, 0, 1716},
    {"sudden death, more than the control on the clock", 1, 0, 300000, 0, 400000, 40, 0, 8000},
    {"sudden death with increment", 1, 0, 120000, 12000, 120000, 40, 0, 14400},
    {"sudden death, clock 10000 takes the whole increment", 1, 0, 300000, 1000, 10000, 40, 0, 393 + 1000},
    {"sudden death, clock 9999 takes 70% of it", 1, 0, 300000, 1000, 9999, 40, 0, 393 + 700},
    {"sudden death, empty clock is raised to 1", 1, 0, 300000, 0, 0, 40, 0, 1},
    // 125^2 / (125 * 50) = 2.5: a half goes to the even neighbour
    {"sudden death rounds half to even", 1, 0, 125, 0, 125, 40, 0, 2},
    // Wide arithmetic: a clock near the int range neither wraps nor divides by zero.
    {"huge clock saturates", 1, 1, 300000, INT_MAX, INT_MAX, 1, 40, INT_MAX},
    {"moves left 0 is read as 1", 1, 40, 300000, 0, 16200, 0, 40, 10000},
    {"very negative clock saturates low", 1, 1, 300000, INT_MIN, INT_MIN, 1, 40, INT_MIN},
};

}  // namespace

TEST(SearchClockBudget, TableOfCases) {
    // One test body runs every row, so each failure is labelled with its row's text.
    for (const BudgetCase& c : kCases) {
        EXPECT_EQ(searchTimeBudget(c.timeMode, c.movesPerControl, c.baseTime, c.increment, c.clock, c.movesLeft,
                                   c.plyCount),
                  c.expected)
            << c.what;
    }
}

// msBetween subtracts modulo 2^32 and returns an unsigned count. From INT_MAX - 9 to INT_MIN + 10
// is therefore 20 ms, even though the later reading is the smaller signed number.
TEST(SearchClockBudget, ElapsedTimeAcrossTheClockWrap) {
    // Search, perft and the engine's clock all measure time this way.
    EXPECT_EQ(msBetween(INT_MAX - 9, INT_MIN + 10), 20u);
    EXPECT_EQ(msBetween(-5, 5), 10u);
    // Equal readings give zero rather than a full wrap.
    EXPECT_EQ(msBetween(1000, 1000), 0u);
}
