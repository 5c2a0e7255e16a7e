// The search and clock commands driven through the real binary's console.
#include <csignal>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include "support/dral_names.h"
#include "support/pty_run.h"
#include "support/xboard_pipe.h"

namespace {

// How long a wait for the engine may last: far longer than any answer takes on a
// loaded machine, and shorter than the minute of budget a key must cut short.
const int kPatienceMs = dral_test::kHangBoundMs;
// The line of the search's first finished iteration: the search is under way.
const char* const kFirstIteration = "\n 1.";

dral_test::RunResult console(const std::string& name, const std::string& script, const std::string& ini = "") {
    const std::string dir = makeScratchDir(name);
    if (!ini.empty()) dral_test::writeFile(dir + "/dral.ini", ini);
    return runDral(dir, script);
}

// The text after the last score line, and the line itself.
std::string lastScoreLine(const std::string& out) {
    const std::size_t p = out.rfind("SCORE               = ");
    if (p == std::string::npos) return "";
    return out.substr(p, out.find('\n', p) - p);
}

// A dral at a pseudo-terminal in a fresh folder, waiting at its first prompt; as
// nobody, from a copy in the place given, and on a terminal that is not its
// controlling one, when asked.
::testing::AssertionResult atPrompt(PtyDral& t, const std::string& dirName,
                                    const dral_test::NobodyPlace* nobody = nullptr, bool controlling = true) {
    const std::string dir = nobody ? nobody->freshDir(dirName) : makeScratchDir(dirName);
    if (!t.start(nobody ? nobody->binary() : DRAL_BINARY, dir, nobody != nullptr, controlling))
        return ::testing::AssertionFailure() << "no start in " << dir;
    return t.waitFor("DRAL> ", kPatienceMs);
}

// Types the command and waits until the search it starts has the terminal's keys
// and has finished its first iteration.
::testing::AssertionResult searchUnderWay(PtyDral& t, const std::string& command) {
    const std::size_t start = t.output().size();
    t.type(command);
    const ::testing::AssertionResult keys = t.waitLineMode(false, kPatienceMs);
    if (!keys) return ::testing::AssertionFailure() << "no search started: " << keys.message();
    return t.waitFor(kFirstIteration, kPatienceMs, start);
}
}  // namespace

TEST(SearchConsole, MateInOneIsPlayedAndEndsTheGame) {
    const auto r = console("mate1", "setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\ngo\nquit\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(lastScoreLine(r.out), "SCORE               = 99999, MOVE = a1a8 (PONDER-MOVE = ---)");
    const std::string rest = after(r.out, "(PONDER-MOVE = ---)");
    EXPECT_EQ(rest.find("\nGAME OVER  WHITE WON"), 0u) << rest;
    // The thinking lines show the mate in SAN.
    EXPECT_NE(r.out.find(" 1.Ra8# \n"), std::string::npos);
}

TEST(SearchConsole, NoLegalMoveAtTheRoot) {
    // Stalemate: "a" answers at once with the empty move.
    auto r = console("stalemate", "setboard k7/8/1QK5/8/8/8/8/8 b - - 0 1\na\nquit\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(lastScoreLine(r.out), "SCORE               = 0, MOVE = a8a8 (PONDER-MOVE = ---)");
    EXPECT_EQ(countOf(r.out, "\n50. "), 1) << "every iteration runs";

    // Mated: "go" searches but plays nothing and never counts toward resigning.
    r = console("mated", "setboard R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1\ngo\ngo\ngo\nd\nquit\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(countOf(r.out, "SCORE               = -100000, MOVE = a8a8 (PONDER-MOVE = ---)"), 3);
    EXPECT_EQ(r.out.find("RESIGNS"), std::string::npos);
    // The result line follows the set-up, each "go" and the dump.
    EXPECT_EQ(countOf(r.out, "GAME OVER  WHITE WON"), 5);
}

TEST(SearchConsole, ASearchStoppedBeforeItsFirstRootMoveNamesTheMoveItPlays) {
    // The first root move's quiescence runs to hundreds of millions of nodes: the
    // search stops on its clock with no root move of its own, and the first legal
    // move is played.
    const std::string fen = "b2q2bk/1bnqnb2/1nbqbn2/QQQnqqqq/1NBQBN2/1BNQNB2/B2Q2B1/K2Q3B b - - 0 1";
    auto r = console("stopped-at-once", "sb " + fen + "\nst 1\ngo\nd\nquit\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(lastScoreLine(r.out), "SCORE               = 0, MOVE = d8f8 (PONDER-MOVE = ---)");
    EXPECT_NE(r.out.find("\n 8|b|.| |.| |q|b|k|\n"), std::string::npos) << r.out;

    // In protocol mode the line waiting on the pipe stops it at the first input
    // check; the protocol's move and the score line in the log agree too.
    const std::string dir = makeScratchDir("stopped-at-once-xboard");
    r = runDral(dir, "xboard\nprotover 2\nsetboard " + fen + "\ngo\nquit\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_NE(r.out.find("\nmove d8f8\n"), std::string::npos) << r.out;
    EXPECT_EQ(lastScoreLine(dral_test::readFile(dir + "/dral.log")),
              "SCORE               = 0, MOVE = d8f8 (PONDER-MOVE = ---)");
}

TEST(SearchConsole, ThreeLostSearchesInARowResign) {
    // White is a queen down; "undo" gives White the move again each time.
    const std::string script =
        "setboard 6k1/8/8/8/8/8/3q4/7K w - - 0 1\nst 1\ngo\nundo\ngo\nundo\ngo\nquit\n";
    auto r = console("resign", script);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(countOf(r.out, "SCORE               = -"), 3);
    EXPECT_EQ(countOf(r.out, "GAME OVER  WHITE RESIGNS"), 1) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);

    r = console("noresign", script, "[General]\nResign=off\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(countOf(r.out, "SCORE               = -"), 3);
    EXPECT_EQ(r.out.find("RESIGNS"), std::string::npos);
}

TEST(SearchConsole, SearchOptionsListingAndErrors) {
    const auto r = console("sset",
                           "sset n-e+\n"
                           "sset n\n"
                           "sset nx\n"
                           "sset x+\n"
                           "sset f- x\n"
                           "sset\n"
                           "quit\n");
    ASSERT_FALSE(r.timedOut);
    const std::string listing1 =
        "\n- Extensions         : on\n- Nullmoves          : off\n- Ext.Futil.Pruning  : on\n\n";
    const std::string listing2 =
        "\n- Extensions         : on\n- Nullmoves          : off\n- Ext.Futil.Pruning  : off\n\n";
    EXPECT_NE(r.out.find(listing1), std::string::npos) << r.out;
    EXPECT_EQ(countOf(r.out, "Error - Illegal syntax for setting nullmove option."), 2);
    EXPECT_EQ(countOf(r.out, "Error - Illegal parameter x\n"), 2);
    // "f-" took effect before "x" failed, and the options stay for later commands.
    EXPECT_NE(r.out.find(listing2), std::string::npos) << r.out;
    EXPECT_EQ(countOf(r.out, "- Extensions         : "), 2);
}

TEST(SearchConsole, ClockCommandErrors) {
    struct Case {
        const char* line;
        const char* error;  // nullptr: accepted, nothing printed
    };
    const Case cases[] = {
        {"level -1 5 0", "Illegal value for number of moves."},
        {"level 40 0 0", "Illegal value for timecontrol."},
        {"level 40", "Illegal value for timecontrol."},
        {"level 40 5 -1", "Illegal value for increment."},
        {"level 40 0:30 0", nullptr},
        {"level abc 5 0", nullptr},
        {"level 40 5", nullptr},
        {"st 0", "Illegal value for time."},
        {"st -3", "Illegal value for time."},
        {"settime 10", nullptr},
        {"time 0", "Illegal value for timecontrol."},
        {"time -5", "Illegal value for timecontrol."},
        {"time 6000", nullptr},
        // Numbers past the int range saturate rather than wrap.
        {"st 99999999999999999999", nullptr},
        {"time 99999999999999999999", nullptr},
        {"time -99999999999999999999", "Illegal value for timecontrol."},
        {"level 99999999999999999999 99999999999999999999 99999999999999999999", nullptr},
    };
    std::string script, expected;
    for (const Case& c : cases) {
        script += std::string(c.line) + "\n";
        if (c.error) expected += std::string("Error - ") + c.error + "\n";
    }
    const auto r = console("clock", script + "quit\n");
    ASSERT_FALSE(r.timedOut);
    std::string errors;
    for (std::size_t p = r.out.find("Error - "); p != std::string::npos; p = r.out.find("Error - ", p + 1))
        errors += r.out.substr(p, r.out.find('\n', p) + 1 - p);
    EXPECT_EQ(errors, expected);
}

TEST(SearchConsole, PipedGoUsesItsBudgetAndDdIPlaysOneMove) {
    // Standard input is a pipe holding the rest of the script: in console mode that
    // is no key press, so the search runs to its budget instead of its first test.
    auto r = console("budget", "st 1\ngo\nquit\n");
    ASSERT_FALSE(r.timedOut);
    // Cut at its first test it takes milliseconds; run to its budget it takes the
    // whole second, on however slow a machine.
    const std::string used = after(r.out, "TIME USED           = ");
    ASSERT_FALSE(used.empty()) << r.out;
    EXPECT_GE(std::stod(used), 1.0) << "the search stopped before its budget";

    // Each "dd i" plays one move: White's first, then Black's.
    r = console("ddi", "dd i\ndd i\nquit\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(countOf(r.out, "SCORE               = "), 2);
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    const std::string first = after(r.out, ", MOVE = ", 0), second = after(r.out, ", MOVE = ", 1);
    ASSERT_GE(second.size(), 4u);
    EXPECT_TRUE(first[1] == '1' || first[1] == '2') << first.substr(0, 4);
    EXPECT_TRUE(second[1] == '7' || second[1] == '8') << second.substr(0, 4);
}

// At a terminal one key, without Enter, stops "a", "ponder" and a running "go";
// the key stays for the prompt, and line mode is back for it.
TEST(SearchConsole, ASingleKeyAtATerminalStopsTheSearch) {
    struct Case {
        const char* command;
        const char* endMark;  // what the stopped search prints last
    };
    const Case cases[] = {
        {"a\n", "SCORE               = "},
        {"ponder\n", nullptr},  // it prints no statistics
        {"st 60\ngo\n", "SCORE               = "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        PtyDral t;
        ASSERT_TRUE(atPrompt(t, "pty"));
        EXPECT_TRUE(t.lineMode()) << "the prompt reads whole lines";
        ASSERT_TRUE(searchUnderWay(t, c.command));
        const std::size_t mark = t.output().size();
        t.type("q");
        // Ten hours or a minute of budget: only the key ends it within the patience.
        // The key shows after the prompt, where the rest of its line is typed.
        if (c.endMark) {
            EXPECT_TRUE(t.waitFor(c.endMark, kPatienceMs, mark)) << t.output().substr(mark);
        }
        EXPECT_TRUE(t.waitFor("DRAL> q", kPatienceMs, mark)) << t.output().substr(mark);
        t.type("uit\n");
        EXPECT_TRUE(t.waitFor("Bye.", kPatienceMs, mark)) << t.output().substr(mark);
        const int status = t.waitExit(kPatienceMs);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(t.lineMode());
    }
}

// Line mode comes back however the search ends: by itself, by the end-of-file
// key (which ends the console as at the prompt), by a signal key or a signal.
TEST(SearchConsole, TheTerminalGetsItsLineModeBackOnEveryWayOut) {
    {
        PtyDral t;
        ASSERT_TRUE(atPrompt(t, "pty-end"));
        t.type("st 1\ngo\n");
        ASSERT_TRUE(t.waitLineMode(false, kPatienceMs));
        EXPECT_TRUE(t.waitFor("SCORE               = ", kPatienceMs)) << t.output();
        EXPECT_TRUE(t.waitLineMode(true, kPatienceMs));
        t.type("quit\n");
        EXPECT_TRUE(t.waitFor("Bye.", kPatienceMs)) << t.output();
        EXPECT_EQ(t.waitExit(kPatienceMs), 0);
    }
    struct Case {
        const char* what;
        const char* key;  // typed, or nullptr: the signal is sent
        int sig;          // what ends the process; 0 a normal exit with status 0
    };
    const Case cases[] = {
        {"end-of-file key", "\x04", 0},
        {"interrupt key", "\x03", SIGINT},
        {"SIGTERM", nullptr, SIGTERM},
        {"SIGHUP", nullptr, SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtyDral t;
        ASSERT_TRUE(atPrompt(t, "pty-out"));
        ASSERT_TRUE(searchUnderWay(t, "a\n"));
        if (c.key)
            t.type(c.key);
        else
            t.signal(c.sig);
        const int status = t.waitExit(kPatienceMs);
        ASSERT_NE(status, -1) << "it did not end";
        if (c.sig == 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(t.output().find("Bye."), std::string::npos);
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        }
        // Both ends of the terminal share the mode: it outlives the engine.
        EXPECT_TRUE(t.lineMode());
    }
}

// A budget of ten hours or more is still a budget: the end of piped input does not
// cut it, before or after an "a" or a "ponder" that the end did stop. The mate in
// three needs iteration 6 to end by the mate rule, some 100,000 nodes past several
// stop tests; a search cut at its first test never completes it.
TEST(SearchConsole, TheEndOfPipedInputLeavesALongBudgetedSearchRunning) {
    const std::string fen = "r1bqr1k1/ppp2pp1/3p4/4n1NQ/2B1PN2/8/P4PPP/b4RK1 w - -";
    const std::string go = "setboard " + fen + "\nst 36000\ngo\n";
    const std::string epd = "runepd m3.epd 36000\n";
    for (const std::string& script :
         {go, "setboard " + fen + "\nst 100000\ngo\n", epd, "a\n" + go, "ponder\n" + epd}) {
        SCOPED_TRACE(script);
        const std::string dir = makeScratchDir("piped-budget");
        dral_test::writeFile(dir + "/m3.epd", fen + " bm Qxf7+; id \"m3\";\n");
        const auto r = runDral(dir, script + "quit\n");
        ASSERT_FALSE(r.timedOut);
        const std::size_t setUp = r.out.rfind("Setting up FEN position ... OK.");
        ASSERT_NE(setUp, std::string::npos) << r.out;
        const std::string search = r.out.substr(setUp);
        EXPECT_NE(search.find("\n 6.   "), std::string::npos) << "the search was cut short\n" << search;
        EXPECT_NE(search.find("SCORE               = 99995, MOVE = h5f7"), std::string::npos);
        EXPECT_NE(search.find("Bye."), std::string::npos);
    }
}

// Away from a terminal no key ever comes: the end of the input ends "a" and
// "ponder", while a budgeted search runs on (PipedGoUsesItsBudget above) and
// lines still waiting in an open pipe stop nothing.
TEST(SearchConsole, TheEndOfPipedInputEndsASearchThatWaitsForAKey) {
    for (const char* script : {"a\nquit\n", "ponder\nquit\n", "a\n"}) {
        SCOPED_TRACE(script);
        const auto r = console("piped-a", script);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0);
        if (std::string(script).find("quit") != std::string::npos) {
            EXPECT_NE(r.out.find("Bye."), std::string::npos);
        }
    }

    XbScratch dir;
    XBoardPipe pipe;
    ASSERT_TRUE(pipe.start(DRAL_BINARY, {}, dir.path()));
    pipe.send("a");
    ASSERT_TRUE(pipe.waitFor(" 5.", kPatienceMs)) << "no analysis";
    pipe.send("quit");
    pipe.drain(1000, 1500);
    EXPECT_EQ(pipe.count("SCORE"), 0) << "a waiting line stopped the search";
    pipe.closeInput();
    EXPECT_TRUE(pipe.waitFor("SCORE               = ", kPatienceMs));
    EXPECT_TRUE(pipe.waitFor("Bye.", kPatienceMs));
    EXPECT_EQ(pipe.waitExit(kPatienceMs), 0);
}

// A script file holds all it ever will, as a closed pipe does: its end stops "a"
// and "ponder" however much of it is still unread (past the reader's buffer
// here), while a budgeted search run from it still reaches its result.
TEST(SearchConsole, AScriptFileOnStandardInputIsInputThatHasEnded) {
    const std::string padding(5000, '\n');  // more than the reader buffers at once
    const std::string fen = "r1bqr1k1/ppp2pp1/3p4/4n1NQ/2B1PN2/8/P4PPP/b4RK1 w - -";
    struct Case {
        std::string script;
        bool mate;  // the budgeted mate search must finish
    };
    const Case cases[] = {
        {"a\n" + padding + "quit\n", false},
        {"ponder\n" + padding + "quit\n", false},
        {"a\n" + padding + "setboard " + fen + "\nst 36000\ngo\n" + padding + "quit\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.substr(0, 8));
        const std::string dir = makeScratchDir("file-input");
        dral_test::writeFile(dir + "/in.txt", c.script);
        std::string out;
        const int status = runOnFile(dir, "in.txt", out);
        ASSERT_NE(status, -1) << "the search was never ended\n" << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_NE(out.find("Bye."), std::string::npos);
        if (c.mate) {
            const std::size_t setUp = out.rfind("Setting up FEN position ... OK.");
            ASSERT_NE(setUp, std::string::npos) << out;
            const std::string search = out.substr(setUp);
            EXPECT_NE(search.find("\n 6.   "), std::string::npos) << "the search was cut short";
            EXPECT_NE(search.find("SCORE               = 99995, MOVE = h5f7"), std::string::npos);
        }
    }
}

// The keys typed during a search at a terminal show after the next prompt, as
// typed text: echoed there (not amid the thinking), edited with the terminal's own
// erase, kill, word-erase and end-of-file keys, and what the engine reads is what
// the screen shows; a line ended during the search is shown after the prompt and
// run. So as nobody, whom the kernel lets give no key back to a terminal, on the
// controlling terminal and on one that is not. The interrupt key drops the line
// as line mode does, whether it raises a signal or not (without a controlling
// terminal it raises none).
TEST(SearchConsole, KeysTypedDuringASearchAreEditedAfterThePromptAsTypedText) {
    enum Result { BOARD, UNKNOWN, ENDED, INTERRUPTED };
    enum Terminals { BOTH, CONTROLLING, NOT_CONTROLLING };
    struct Case {
        const char* what;
        std::string during;  // typed while the search thinks ('E' the erase key, 'K' kill, 'W' word-erase)
        const char* shown;   // the prompt with what follows it
        std::string after;   // typed then ('D' the end-of-file key, 'C' the interrupt key)
        Result result;
        Terminals terminals;
        const char* line;    // when given, all that shows from the prompt to the line's end
        std::function<void(termios&)> setup = nullptr;  // the terminal's mode, set at the prompt
    };
    const auto utf8 = [](termios& m) { m.c_iflag |= IUTF8; };
    const auto noEchoCtl = [](termios& m) { m.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL); };
    const Case cases[] = {
        {"erased", "x", "DRAL> x", "Ed\n", BOARD, BOTH, "DRAL> x\b \bd\r\n"},
        {"kept", "x", "DRAL> x", "d\n", UNKNOWN, BOTH, nullptr},
        {"whole line", "d\n", "DRAL> d\r\n", "", BOARD, BOTH, nullptr},
        {"erased in a whole line", "d xE\n", "DRAL> d \r\n", "", BOARD, BOTH, nullptr},
        {"killed", "xyz", "DRAL> xyz", "Kd\n", BOARD, BOTH, nullptr},
        {"word erased", "d xyz", "DRAL> d xyz", "W\n", BOARD, BOTH, nullptr},
        {"end-of-file key", "x", "DRAL> x", "ED", ENDED, BOTH, nullptr},
        // The prompt ends in column 6: the tab took two columns.
        {"tab erased", "\t", "DRAL> \t", "Ed\n", BOARD, BOTH, "DRAL> \t\b\bd\r\n"},
        {"tab after a key erased", "a\t", "DRAL> a\t", "EEd\n", BOARD, BOTH, "DRAL> a\t\b\b \bd\r\n"},
        {"interrupt key", "x", "DRAL> x", "C", INTERRUPTED, CONTROLLING, nullptr},
        {"interrupt key, no signal", "x", "DRAL> x", "Cd\n", BOARD, NOT_CONTROLLING, "DRAL> x^Cd\r\n"},
        {"interrupt key while kept, no signal", "xCd\n", "DRAL> d\r\n", "", BOARD, NOT_CONTROLLING, nullptr},
        // What the terminal reads: "ab d", "xd" and a line that begins with 0x80.
        {"UTF-8 word erased", "ab \xc3\xa9", "DRAL> ab \xc3\xa9", "Wd\n", UNKNOWN, BOTH,
         "DRAL> ab \xc3\xa9\b \bd\r\n", utf8},
        {"UTF-8 word erased byte by byte", "ab \xc3\xa9", "DRAL> ab \xc3\xa9", "Wd\n", UNKNOWN, BOTH,
         "DRAL> ab \xc3\xa9\b \b\b \bd\r\n"},
        {"control key erased without ECHOCTL", "x\x01", "DRAL> x\x01", "Ed\n", UNKNOWN, BOTH, "DRAL> x\x01" "d\r\n",
         noEchoCtl},
        {"lone continuation byte left", "\x80", "DRAL> \x80", "Ed\n", UNKNOWN, BOTH, "DRAL> \x80" "d\r\n", utf8},
    };
    const dral_test::NobodyPlace nobody;
    if (!nobody.ok()) GTEST_SKIP() << nobody.reason();
    for (bool controlling : {true, false}) {
        for (const Case& c : cases) {
            if (c.terminals == (controlling ? NOT_CONTROLLING : CONTROLLING)) continue;
            SCOPED_TRACE(std::string(c.what) + (controlling ? "" : ", no controlling terminal"));
            PtyDral t;
            ASSERT_TRUE(atPrompt(t, "pty-key", &nobody, controlling));
            termios mode;
            if (c.setup) {
                ASSERT_EQ(::tcgetattr(t.terminal(), &mode), 0);
                c.setup(mode);
                ASSERT_EQ(::tcsetattr(t.terminal(), TCSANOW, &mode), 0);
            }
            ASSERT_TRUE(searchUnderWay(t, "st 30\ngo\n"));
            ASSERT_EQ(::tcgetattr(t.terminal(), &mode), 0);
            EXPECT_EQ(mode.c_lflag & ECHO, 0u) << "a key would be echoed amid the thinking";
            auto keys = [&](std::string text) {
                for (char& k : text) {
                    const int index = k == 'E' ? VERASE : k == 'K' ? VKILL : k == 'W' ? VWERASE
                                    : k == 'D' ? VEOF : k == 'C' ? VINTR : -1;
                    if (index >= 0) k = static_cast<char>(mode.c_cc[index]);
                }
                return text;
            };
            const std::size_t mark = t.output().size();
            t.type(keys(c.during));
            ASSERT_TRUE(t.waitFor("SCORE               = ", kPatienceMs, mark)) << t.output().substr(mark);
            const std::size_t score = t.output().find("SCORE               = ", mark);
            ASSERT_TRUE(t.waitFor(c.shown, kPatienceMs, score)) << t.output().substr(score);
            const std::size_t prompt = t.output().find(c.shown, score);
            t.type(keys(c.after));
            if (c.result == BOARD || c.result == UNKNOWN) {
                // The line's answer is done when the next prompt comes.
                ASSERT_TRUE(t.waitFor("DRAL> ", kPatienceMs, prompt + 1)) << t.output().substr(prompt);
                t.type("quit\n");
                EXPECT_TRUE(t.waitFor("Bye.", kPatienceMs, prompt)) << t.output().substr(prompt);
            }
            const int status = t.waitExit(kPatienceMs);
            const std::string rest = t.output().substr(prompt);
            if (c.line) {
                EXPECT_EQ(rest.substr(0, rest.find('\n') + 1), c.line);
            }
            EXPECT_EQ(rest.find("Error - Unknown Command") != std::string::npos, c.result == UNKNOWN) << rest;
            EXPECT_EQ(rest.find("TO MOVE  No# ") != std::string::npos, c.result == BOARD) << rest;
            if (c.result == INTERRUPTED) {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
            } else {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
                EXPECT_EQ(rest.find("Bye.") != std::string::npos, c.result != ENDED) << rest;
            }
            EXPECT_TRUE(t.lineMode()) << "the terminal was left out of line mode";
        }
    }
}
