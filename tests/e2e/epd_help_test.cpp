// "help" with the complete command table, and the texts of the two test tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support/dral_names.h"

namespace {

// Runs the script in its own scratch directory and returns the result even after a timeout, so the
// caller's checks still report what was printed.
RunResult console(const std::string& name, const std::string& script) {
    RunResult r = dral_test::runDral(dral_test::makeScratchDir("help-" + name), script);
    EXPECT_FALSE(r.timedOut);
    return r;
}

// The lines from the first one starting with `first` up to the next prompt.
std::vector<std::string> linesFrom(const std::string& out, const std::string& first) {
    std::vector<std::string> v;
    // With no match the result is empty, so a missing table shows up as a failed comparison
    // against the expected list.
    const std::size_t p = out.find(first);
    if (p == std::string::npos) return v;
    // Reading starts at the match itself, so the first line kept is the one beginning with
    // `first`; getline drops each '\n'.
    std::istringstream in(out.substr(p));
    std::string l;
    while (std::getline(in, l) && l.rfind("DRAL> ", 0) != 0) v.push_back(l);
    // The prompt line that ends the block is not kept; without a later prompt, everything up to
    // the end of the output is kept.
    return v;
}

}  // namespace

// The expected list is in byte order of the command names, so capitals come before lower case
// ("M", "PGN", "PGNnext", "PGNscan", then "analyze"). It holds 18 entries, a blank line, the
// pager's "More (y/n)?" and 9 more, 27 in all. The pager line does not start with "DRAL> ", so
// linesFrom keeps it.
TEST(HelpTable, ListsAllTwentySevenCommandsInOrder) {
    // The "y" answers the pager so the second page is printed.
    const RunResult r = console("all", "help\ny\nquit\n");
    const std::vector<std::string> expected = {
        "- M           : Make move using SAN.",
        "- PGN         : PGN <filename> - opens a PGN database file.",
        "- PGNnext     : Gets the next game from an opened PGN database file.",
        "- PGNscan     : Scan syntax of complete database.",
        "- analyze, a  : Analyzes current position.",
        "- create_kedb : Create Knowledgeable Engame Database.",
        "- createbook  : Create opening book from pgn file. [HELP]",
        "- d, dump     : Dump the board to stdout.",
        "- dd          : Debug [b]itBoards | [m]oves | [S]witch side | [e]valuate | m[i]nimax | [h]ash-info | "
        "[k]iller | [K]ing evasions",
        "- go, s       : Computer searches for a move.",
        "- help, ?     : Show help.",
        "- info        : Show info about dral.",
        "- level       : Set time control: level <num_of_moves> <mmm:ss> <increment>.",
        "- loadbook    : Load opening book: loadbook <bookfile>|off.",
        "- m           : Make Move m <LDLD[P]>.    L=a..h, D=1..8, P=bnrq",
        "- new         : Start a new game",
        "- perft       : perft <d>: run perft with depth d.",
        "- pgn         : pgn + | - | [n]ew | #",
        "",
        "More (y/n)?",
        "- ponder      : Ponder on current position.",
        "- quit        : Quit DRAL.",
        "- runepd      : Run EPD Test suite. [HELP]",
        "- setboard, sb: Load position in FEN format. [HELP]",
        "- settime, st : Set search time: st <time_in_secs>.",
        "- sset        : Set search options. [HELP]",
        "- testmo      : Test move ordering. [HELP]",
        "- time        : Set clock: time <centi_seconds>.",
        "- undo        : Take back one move.",
    };
    // The whole vector is compared, so count, order and exact column spacing all matter.
    EXPECT_EQ(linesFrom(r.out, "- M           : "), expected);
}

TEST(HelpTable, RunepdAndTestmoTexts) {
    // The plain "help" after the two detail pages prints the listing that the checks at the end
    // search.
    const RunResult r = console("tools", "help runepd\nhelp testmo\nhelp\ny\nquit\n");
    // A detail page starts with a newline and ends with a blank line. Appending "DRAL> " in the
    // checks below proves that nothing follows before the next prompt.
    const std::string runepd =
        "\nCOMMAND    : runepd\nDESCRIBTION: Run EPD Test suite. [HELP]\n\nDETAILS...\n"
        "- runepd [+] <filename> <time_in_secs> [ <position> ]\n"
        "- with filename    : name of file with EPD test suite\n"
        "-      time_in_secs: max. time to solve a position\n"
        "-      position    : dral will only examine position with Id containing the\n"
        "-                    substring <position>\n"
        "-      +           : add results to 'results.unl'\n"
        "- Example: 'runepd wac.epd 15 071' will run an test on WAC071 in wac.epd.\n\n";
    const std::string testmo =
        "\nCOMMAND    : testmo\nDESCRIBTION: Test move ordering. [HELP]\n\nDETAILS...\n"
        "- testmo <file_name> <d> \n"
        "- with file_name: name of a file containing test positions\n"
        "-      d        : generate trees with depths d\n\n";
    EXPECT_NE(r.out.find(runepd + "DRAL> "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(testmo + "DRAL> "), std::string::npos) << r.out;
    // Each tool's listing line repeats the description shown on its detail page.
    const std::vector<std::string> listing = linesFrom(r.out, "- M           : ");
    EXPECT_NE(std::find(listing.begin(), listing.end(), "- runepd      : Run EPD Test suite. [HELP]"), listing.end());
    EXPECT_NE(std::find(listing.begin(), listing.end(), "- testmo      : Test move ordering. [HELP]"), listing.end());
}
