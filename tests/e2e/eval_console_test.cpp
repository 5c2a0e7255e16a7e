// "dd e" through the real binary's console.
#include <gtest/gtest.h>

#include <string>

#include "support/dral_names.h"

namespace {

// The number printed after the n-th "SCORE = ".
std::string scoreAt(const std::string& out, int n) {
    // The text after the n-th "SCORE = " is taken up to the newline. If there is no newline, find
    // returns npos and substr keeps the rest.
    const std::string rest = after(out, "SCORE = ", n);
    return rest.substr(0, rest.find('\n'));
}

}  // namespace

// The scores are relative to the side to move. A white rook up gives 521 with White to move and
// -521 with Black to move. The KP-vs-K position is not symmetric: 962 against -957.
TEST(EvalConsole, ScoresFromTheSideToMove) {
    const std::string dir = makeScratchDir("eval-dd-e");
    const dral_test::RunResult r = runDral(dir,
                                           "dd e\n"
                                           "sb 4k3/8/8/8/8/8/8/R3K3 w - - 0 1\n"
                                           "dd e\n"
                                           "sb 4k3/8/8/8/8/8/8/R3K3 b - - 0 1\n"
                                           "dd e\n"
                                           "sb 8/4PK2/8/8/8/8/8/k7 w - - 0 1\n"
                                           "dd e\n"
                                           "sb 8/4PK2/8/8/8/8/8/k7 b - - 0 1\n"
                                           "dd e\n"
                                           "new\n"
                                           "dd e\n"
                                           "quit\n");
    // ASSERT stops the test here, so the score checks never run on output that was cut short.
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("#Initializing Eval\n#Eval ready\n"), std::string::npos);
    EXPECT_EQ(scoreAt(r.out, 0), "0");
    EXPECT_EQ(scoreAt(r.out, 1), "521");
    EXPECT_EQ(scoreAt(r.out, 2), "-521");
    EXPECT_EQ(scoreAt(r.out, 3), "962");
    EXPECT_EQ(scoreAt(r.out, 4), "-957");
    EXPECT_EQ(scoreAt(r.out, 5), "0");
    // The piece counts follow the score.
    EXPECT_NE(after(r.out, "SCORE = 521").find("nWhiteRooks   = 1"), std::string::npos);
}

// A lone rook pawn with only wrong bishops scales down as with one; with the king
// in the corner the recognizer makes it a draw.
TEST(EvalConsole, WrongBishopsScaleTheScore) {
    // With integer division, 799 / 16 = 49.9375 is cut to 49, where 799 is the score of the case
    // with one bishop of each colour.
    const struct {
        const char* fen;
        const char* score;
    } cases[] = {
        {"1k6/8/8/8/P7/8/8/B1B1K3 w - - 0 1", "49"},  // 799 / 16
        {"6k1/8/8/8/7P/8/8/1B1BK3 w - - 0 1", "49"},
        {"b1b1k3/8/8/p7/8/8/8/1K6 b - - 0 1", "49"},
        {"1k6/8/8/8/P7/8/8/2B1K3 w - - 0 1", "28"},   // one bishop
        {"1k6/8/8/8/P7/8/8/BB2K3 w - - 0 1", "799"},  // one of each colour
        {"k7/8/8/8/P7/8/8/B1B1K3 w - - 0 1", "0"},    // the king on the corner
    };
    const std::string dir = makeScratchDir("eval-wrong-bishops");
    std::string script;
    // Each case adds one "sb" and one "dd e", so the n-th SCORE line belongs to the n-th case.
    for (const auto& c : cases) script += std::string("sb ") + c.fen + "\ndd e\n";
    const dral_test::RunResult r = runDral(dir, script + "quit\n");
    ASSERT_FALSE(r.timedOut);
    int n = 0;
    for (const auto& c : cases) EXPECT_EQ(scoreAt(r.out, n++), c.score) << c.fen;
}

TEST(EvalConsole, ScoreLineStaysOutOfTheLog) {
    const std::string dir = makeScratchDir("eval-dd-e-log");
    // This ini turns logging on, so the run writes dral.log.
    writeFile(dir + "/dral.ini", "[General]\nLogging=on\n");
    const dral_test::RunResult r = runDral(dir, "dd e\nquit\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(scoreAt(r.out, 0), "0");
    const std::string log = readFile(dir + "/dral.log");
    // The command is logged but the score it prints is not.
    EXPECT_NE(log.find("dd e"), std::string::npos);
    EXPECT_EQ(log.find("SCORE = "), std::string::npos);
}
