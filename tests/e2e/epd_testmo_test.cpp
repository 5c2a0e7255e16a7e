// The move-ordering test "testmo" through the real binary.
#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>

#include "support/dral_names.h"

namespace {

// A full line of 78 dashes; results() uses it both to find where a results block starts and to
// find where it ends.
const std::string RULE78(78, '-');
// Settings lines printed by "sset"; the tests look for them after a run to see whether the
// extensions were switched back on.
const char* const EXT_ON = "- Extensions         : on\n";
const char* const EXT_OFF = "- Extensions         : off\n";

// Each call gets its own scratch directory with four fixture files copied in, and runs the script
// with "quit" added so the engine exits instead of waiting for input. A timeout is reported but
// the output is still returned.
RunResult testmo(const std::string& name, const std::string& script) {
    const std::string dir = dral_test::makeScratchDir("testmo-" + name);
    for (const char* f : {"two.fen", "badfen.fen", "mated.fen", "empty.fen"})
        writeFile(dir + "/" + f, readFile(std::string(DRAL_TEST_DATA) + "/epd/" + f));
    ::mkdir((dir + "/adir.fen").c_str(), 0755);
    RunResult r = dral_test::runDral(dir, script + "quit\n");
    EXPECT_FALSE(r.timedOut);
    return r;
}

// The results block of the n-th run, from its first rule to the line after the last.
std::string results(const RunResult& r, int n = 0) {
    // The leading newline makes the rule match only as a whole line. The text after the n-th such
    // header is taken, so n = 1 picks the second testmo run in a script.
    const std::string rest = after(r.out, "\n" + RULE78 + "\nRESULTS:\n", n);
    const std::size_t end = rest.find(RULE78);
    // The block ends at the next rule; if no rule follows, the rest of the output is kept.
    return end == std::string::npos ? rest : rest.substr(0, end);
}

}  // namespace

TEST(TestMO, RefusedArguments) {
    const RunResult r = testmo("errors",
                               "testmo two.fen\n"
                               "testmo two.fen 0\n"
                               "testmo two.fen -2\n"
                               "testmo\n"
                               "testmo missing.fen 2\n"
                               "testmo adir.fen 2\n");
    // Four refusals are counted: no depth, 0, -2, and a bare "testmo" with no file at all. The
    // last two commands pass the depth check and fail on opening the file.
    EXPECT_EQ(countOf(r.out, "Error - Illegal value for depth.\n"), 4);
    EXPECT_EQ(countOf(r.out, "Error - Couldn't open file.\n"), 2);
    EXPECT_EQ(countOf(r.out, "RESULTS:"), 0);
    EXPECT_EQ(countOf(r.out, "Nodes ..."), 0) << "no search before the checks pass";
}

TEST(TestMO, TwoPositionsAroundAnEmptyLineAndExtensionsBackOn) {
    // "sset e-" switches the extensions off before the run; the closing "sset" prints the settings
    // again, so their state after the run can be checked.
    const RunResult r = testmo("two", "sset e-\ntestmo two.fen 3\nsset\n");
    EXPECT_EQ(countOf(r.out, "SCORE               = "), 2);
    const std::string block = results(r);
    // rfind with position 0 is a prefix test: the block must start exactly with these lines.
    EXPECT_EQ(block.rfind("\nFEN filename                   = two.fen\n"
                          "Searched with depth            = 3\n"
                          "#Positions                     = 2\n"
                          "Average Nodes (w/o quiescence) = ",
                          0),
              0u)
        << block;
    // One decimal for the averages, two for the rest, seconds as a whole number.
    EXPECT_TRUE(std::regex_search(block, std::regex("\nAverage Nodes \\(w/o quiescence\\) = [1-9][0-9]*\\.[0-9]\n"
                                                    "Average Nodes \\(quiescence\\)     = [0-9]+\\.[0-9]\n"
                                                    "Beta cutoffs on first move     = [0-9]+\\.[0-9]{2}%\n"
                                                    "NPS                            = [0-9]+\\.[0-9]{2} N/sec\n"
                                                    "Total time used                = [0-9]+ sec\n$")))
        << block;
    // The extensions were off before the run and are on after it.
    EXPECT_NE(r.out.find(EXT_OFF), std::string::npos);
    // Only the settings printed after the results count here, so this checks the state that testmo
    // left behind.
    const std::string last = after(r.out, "RESULTS:");
    EXPECT_NE(last.find(EXT_ON), std::string::npos);
    EXPECT_EQ(last.find(EXT_OFF), std::string::npos);
}

TEST(TestMO, FenDirectoryPrefix) {
    const std::string dir = dral_test::makeScratchDir("testmo-prefix");
    ::mkdir((dir + "/fen").c_str(), 0755);
    writeFile(dir + "/fen/mated.fen", readFile(std::string(DRAL_TEST_DATA) + "/epd/mated.fen"));
    // Fen_Directory from dral.ini is put in front of the given name, so the results show
    // "fen/mated.fen".
    writeFile(dir + "/dral.ini", "[Directories]\nFen_Directory=fen/\n");
    const RunResult r = dral_test::runDral(dir, "testmo mated.fen 1\nquit\n");
    EXPECT_NE(results(r).find("FEN filename                   = fen/mated.fen\n"), std::string::npos) << r.out;
}

TEST(TestMO, IllegalFenLinePrintsNoResults) {
    const RunResult r = testmo("badfen", "sset e-\ntestmo badfen.fen 2\nsset\n");
    // The first position was searched; the empty line counts for the number.
    EXPECT_EQ(countOf(r.out, "SCORE               = "), 1);
    EXPECT_NE(r.out.find("Error - Illegal FEN position in badfen.fen, line 3\n"), std::string::npos) << r.out;
    EXPECT_EQ(countOf(r.out, "RESULTS:"), 0);
    const std::string last = after(r.out, "line 3\n");
    EXPECT_NE(last.find(EXT_ON), std::string::npos);
    EXPECT_EQ(last.find(EXT_OFF), std::string::npos);
}

TEST(TestMO, NothingCountedShowsZeros) {
    // No position at all, then a mated one (no move, no cutoff, hardly any time);
    // a depth past the search's reach is cut to its deepest iteration.
    const RunResult r = testmo("zeros", "testmo empty.fen 2\ntestmo mated.fen 99999999999999999999\n");
    const std::string zeros =
        "Average Nodes (w/o quiescence) = 0.0\n"
        "Average Nodes (quiescence)     = 0.0\n"
        "Beta cutoffs on first move     = 0.00%\n";
    const std::string empty = results(r, 0);
    EXPECT_NE(empty.find("#Positions                     = 0\n" + zeros +
                         "NPS                            = 0.00 N/sec\n"
                         "Total time used                = 0 sec\n"),
              std::string::npos)
        << empty;
    const std::string mated = results(r, 1);
    EXPECT_NE(mated.find("Searched with depth            = 50\n#Positions                     = 1\n" + zeros),
              std::string::npos)
        << mated;
}
