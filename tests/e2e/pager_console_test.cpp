// The console's two pagers, help's "More (y/n)?" and the bit-board dump's
// "WEITER (j/n)?  ", take their answer from the one reader of standard input and
// leave what follows it there: the console reads it as its next line.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "support/dral_names.h"
#include "support/pty_run.h"

namespace {

const int kPatienceMs = dral_test::kHangBoundMs;
const char* const kMoreOfHelp = "- undo        : Take back one move.";
const char* const kPieceBoards = "-------- INDIVIDUAL PIECES WHITE --------------------------\n";

}  // namespace

// Through a pipe and through a file on standard input alike.
TEST(Pagers, TheRestOfAnAnswerLineIsTheConsolesNextLine) {
    struct Case {
        const char* what;
        std::string script;
        const char* shows;     // present in the output, or nullptr
        const char* omits;     // absent from it, or nullptr
        const char* side;      // the side to move that the last "d" shows
        int errors;
    };
    const Case cases[] = {
        {"help: ten characters", "help\nn12345678m e2e4\nd\nquit\n", nullptr, kMoreOfHelp, "BLACK", 0},
        {"help: ten, going on", "help\nyes, pleam e2e4\nd\nquit\n", kMoreOfHelp, nullptr, "BLACK", 0},
        {"help: nine characters", "help\nn1234567m\nd\nquit\n", nullptr, kMoreOfHelp, "WHITE", 0},
        {"help: the rest unknown", "help\nn12345678x\nd\nquit\n", nullptr, kMoreOfHelp, "WHITE", 1},
        {"help: y", "help\ny\nd\nquit\n", kMoreOfHelp, nullptr, "WHITE", 0},
        {"dd b: a word, then a move", "dd b\nn m e2e4\nd\nquit\n", nullptr, kPieceBoards, "BLACK", 0},
        {"dd b: j, then a move", "dd b\nj m e2e4\nd\nquit\n", kPieceBoards, nullptr, "BLACK", 0},
        {"dd b: j after blank lines", "dd b\n\n \t\n  j\nd\nquit\n", kPieceBoards, nullptr, "WHITE", 0},
        {"dd b: the rest unknown", "dd b\n  j  extra\nd\nquit\n", kPieceBoards, nullptr, "WHITE", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = makeScratchDir("pager");
        dral_test::writeFile(dir + "/in.txt", c.script);
        std::string fromFile;
        const int status = dral_test::runOnFile(dir, "in.txt", fromFile);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const dral_test::RunResult piped = dral_test::runDral(dir, c.script);
        EXPECT_EQ(piped.exitCode, 0);
        // The same script from a file and from a pipe: the same transcript.
        EXPECT_EQ(fromFile, piped.out + piped.err);
        const std::string& o = piped.out;
        if (c.shows) {
            EXPECT_NE(o.find(c.shows), std::string::npos) << o;
        }
        if (c.omits) {
            EXPECT_EQ(o.find(c.omits), std::string::npos) << o;
        }
        const std::size_t board = o.rfind(" TO MOVE  No# ");
        ASSERT_NE(board, std::string::npos) << o;
        EXPECT_EQ(o.substr(board - 5, 5), c.side) << o;
        EXPECT_EQ(countOf(o, "Error - Unknown Command"), c.errors) << o;
        EXPECT_NE(o.find("Bye."), std::string::npos);
    }
}

// At a terminal the pagers read whole lines as the console does, and leave the
// rest of the answer line for it as well.
TEST(Pagers, AtATerminalTheRestOfAnAnswerLineIsTheConsolesNextLine) {
    PtyDral t;
    ASSERT_TRUE(t.start(DRAL_BINARY, makeScratchDir("pager-pty")));
    ASSERT_TRUE(t.waitFor("DRAL> ", kPatienceMs)) << t.output();
    t.type("help\n");
    ASSERT_TRUE(t.waitFor("More (y/n)?", kPatienceMs)) << t.output();
    std::size_t mark = t.output().size();
    t.type("n12345678m e2e4\n");
    ASSERT_TRUE(t.waitFor("DRAL> ", kPatienceMs, mark)) << t.output().substr(mark);
    mark = t.output().size();
    t.type("d\n");
    EXPECT_TRUE(t.waitFor("BLACK TO MOVE  No# 1", kPatienceMs, mark)) << t.output().substr(mark);
    t.type("dd b\n");
    ASSERT_TRUE(t.waitFor("WEITER (j/n)?  ", kPatienceMs, mark)) << t.output().substr(mark);
    mark = t.output().size();
    t.type("n undo\n");
    ASSERT_TRUE(t.waitFor("DRAL> ", kPatienceMs, mark)) << t.output().substr(mark);
    t.type("d\n");
    EXPECT_TRUE(t.waitFor("WHITE TO MOVE  No# 0", kPatienceMs, mark)) << t.output().substr(mark);
    t.type("quit\n");
    EXPECT_TRUE(t.waitFor("Bye.", kPatienceMs, mark)) << t.output().substr(mark);
    EXPECT_EQ(countOf(t.output(), "Error - "), 0) << t.output();
    const int status = t.waitExit(kPatienceMs);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
