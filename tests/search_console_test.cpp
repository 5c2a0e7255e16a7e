// The search and clock commands driven through the real binary's console.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/dral_run.h"

using dral_test::after;
using dral_test::countOf;
using dral_test::makeScratchDir;
using dral_test::runDral;

namespace {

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
    const std::string nodes = after(r.out, "Nodes ................... = ");
    ASSERT_FALSE(nodes.empty());
    EXPECT_GT(std::stoll(nodes), 100000) << "the search stopped at its first test";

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

// A key press at a terminal stops "analyze"; the line is still there for the prompt.
TEST(SearchConsole, KeyPressAtATerminalStopsAnalyze) {
    const std::string dir = makeScratchDir("pty");
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execl(DRAL_BINARY, DRAL_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string out;
    // Reads until text appears in the output or the time runs out.
    auto waitFor = [&](const std::string& text, int ms) {
        for (int waited = 0; waited < ms; waited += 20) {
            if (out.find(text) != std::string::npos) return true;
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char buf[4096];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n <= 0) break;
                out.append(buf, static_cast<std::size_t>(n));
            }
        }
        return out.find(text) != std::string::npos;
    };
    auto send = [&](const std::string& line) {
        const ssize_t n = ::write(master, line.data(), line.size());
        ASSERT_EQ(n, static_cast<ssize_t>(line.size()));
    };

    ASSERT_TRUE(waitFor("DRAL> ", 20000)) << out;
    send("a\n");
    // Deep enough to be sure the search is running and not about to end by itself.
    ASSERT_TRUE(waitFor("\n 7.", 20000)) << out;
    const std::size_t mark = out.size();
    send("quit\n");
    // Ten hours of budget: anything but the key press would keep it going.
    EXPECT_TRUE(waitFor("SCORE               = ", 5000)) << out.substr(mark);
    EXPECT_TRUE(waitFor("Bye.", 5000)) << out.substr(mark);

    // Keep reading while it exits: a full terminal buffer would block its last writes.
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 400 && (done = ::waitpid(pid, &status, WNOHANG)) == 0; ++i) {
        waitFor("\x01", 20);
        ::usleep(25000);
    }
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "the engine did not end after quit";
    }
    ::close(master);
}
