// The console front end, driven through a pipe like a person typing.
#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "support/dral_names.h"

namespace {

const char* const PROMPT = "DRAL> ";

// Runs a console script in a fresh directory; ini (when given) becomes dral.ini.
RunResult console(const std::string& script, const std::string& ini = "", std::string* dirOut = nullptr) {
    std::string dir = makeScratchDir(testName());
    if (!ini.empty()) writeFile(dir + "/dral.ini", ini);
    if (dirOut) *dirOut = dir;
    return runDral(dir, script);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) v.push_back(l);
    return v;
}

// Every needle appears, in this order.
::testing::AssertionResult inOrder(const std::string& text, const std::vector<std::string>& needles) {
    std::size_t pos = 0;
    for (const std::string& n : needles) {
        std::size_t p = text.find(n, pos);
        if (p == std::string::npos)
            return ::testing::AssertionFailure() << "missing (in order): [" << n << "] in\n" << text;
        pos = p + n.size();
    }
    return ::testing::AssertionSuccess();
}

const char* const FOOLS_MATE = "m f2f3\nm e7e5\nm g2g4\nm d8h4\n";

}  // namespace

TEST(ConsoleStartup, LinesBannerAndPromptInOrder) {
    RunResult r = console("quit\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(inOrder(r.out, {"#Initializing board\n", "#Initializing tables ...\n", "#Tables ready.\n",
                                "Loading data from dral.ini ...\n", "ERROR IN dral.ini\n",
                                "PawnHash.Size              = 4000000\n", "#Board ready\n",
                                "#Initializing controller ... \n", "Loading kedb.kpk ... OK\n\n",
                                "#Controller ready.\n", "#Initializing Eval\n", "#Eval ready\n", "#\n# \n",
                                "# VERSION: 0.19 JA\n#\n#\n", "Loading start position ... OK.\n", PROMPT}));
    EXPECT_EQ(r.out.find("#Initializing board\n"), 0u);
    // The configuration block sits between the table lines and the Board's end.
    std::size_t tables = r.out.find("#Tables ready.\n");
    std::size_t config = r.out.find("Loading data from dral.ini ...");
    std::size_t board = r.out.find("#Board ready");
    EXPECT_LT(tables, config);
    EXPECT_LT(config, board);
    // Four banner art lines begin with '#', right before "#" and "# ".
    std::vector<std::string> out = lines(r.out);
    std::size_t v = 0;
    while (v < out.size() && out[v] != "# VERSION: 0.19 JA") ++v;
    ASSERT_GE(v, 6u);
    EXPECT_EQ(out[v - 1], "# ");
    EXPECT_EQ(out[v - 2], "#");
    for (std::size_t i = v - 6; i < v - 2; ++i) EXPECT_EQ(out[i][0], '#') << out[i];
}

TEST(ConsoleStartup, QuitEndsTheGameAndTheProcess) {
    RunResult r = console("quit now please\ninfo\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(answer(r, 0), "GAME OVER  GAME CANCELED\nBye.\n");
    EXPECT_EQ(countOf(r.out, PROMPT), 1);
}

TEST(ConsoleStartup, MissingDatabaseEndsTheProcess) {
    std::string dir = makeScratchDir(testName(), false);
    RunResult r = runDral(dir, "quit\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(inOrder(r.out, {"ERROR in kedb\n", "Couldn't open kedb.kpk\n",
                                "Dral can't play with full strength now ... \n"}));
    EXPECT_EQ(r.out.find(PROMPT), std::string::npos);
}

TEST(ConsoleStartup, ProtocolArgumentSkipsBannerAndPrompt) {
    std::string dir = makeScratchDir(testName());
    RunResult r = runDral(dir, "quit\n", {"-xboard"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("#Eval ready\n"), std::string::npos);
    EXPECT_EQ(r.out.find("# VERSION"), std::string::npos);
    EXPECT_EQ(r.out.find(PROMPT), std::string::npos);
    // The first position is set up without a word on the protocol channel.
    EXPECT_EQ(r.out.find("Loading start position"), std::string::npos);
    EXPECT_EQ(r.out.find("Clearing Hash"), std::string::npos);
    // Only the first argument selects the protocol.
    RunResult c = runDral(dir, "quit\n", {"-x", "-xboard"});
    EXPECT_NE(c.out.find("# VERSION: 0.19 JA"), std::string::npos);
    EXPECT_NE(c.out.find("Bye."), std::string::npos);
}

TEST(ConsoleLoop, UnknownCommandsAndBlankLines) {
    RunResult r = console("foo\n\n   \n xboard\nxboard \nGO\nGo\nhelp Help\nhelp go s\nquit\n");
    const char* const unknown = "Error - Unknown Command\n";
    const char* const answers[] = {unknown, "" /* the empty line does nothing */, unknown, unknown, unknown,
                                   unknown, unknown, "Error - Nothing known about: Help\n",
                                   "Error - Nothing known about: go s\n"};
    for (int i = 0; i < static_cast<int>(std::size(answers)); ++i) EXPECT_EQ(answer(r, i), answers[i]) << i;
}

TEST(ConsoleLoop, XboardLineSwitchesToTheProtocolForGood) {
    std::string dir;
    RunResult r = console("xboard\nprotover 2\nd\nquit\n", "", &dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(countOf(r.out, PROMPT), 1);  // the console loop never comes back
    EXPECT_EQ(answer(r, 0).rfind("\n", 0), 0u);  // an empty line first
    EXPECT_NE(answer(r, 0).find("feature "), std::string::npos);
    EXPECT_EQ(r.out.find("Bye."), std::string::npos);
    EXPECT_TRUE(inOrder(readFile(dir + "/dral.log"), {"DRAL> xboard\n#\n# Switching to Winboard/XBoard Mode...\n#\n"}));
}

TEST(ConsoleLoop, EndOfInputAndUnterminatedLastLine) {
    RunResult r = console("m e2e4\nd");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.timedOut);
    // The last line without its line feed still runs; then the loop ends quietly.
    EXPECT_NE(answer(r, 1).find("BLACK TO MOVE"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - 6), PROMPT);

    RunResult empty = console("");
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(countOf(empty.out, PROMPT), 1);
}

TEST(ConsoleLoop, CrLfLinesAndOverlongLines) {
    std::string longJunk(100, 'x');
    std::string longMove = "m e2e4" + std::string(94, ' ');
    std::string script = "new\r\n" + longJunk + "\n" + longMove + "\nd\r\n";
    RunResult r = console(script);
    EXPECT_NE(answer(r, 0).find("Loading start position ... OK."), std::string::npos);
    // Of a long line only its head runs; the rest is skipped, not read as a command.
    EXPECT_EQ(answer(r, 1), "Error - Unknown Command\n");
    EXPECT_EQ(countOf(r.out, "Error - Unknown Command"), 1);
    EXPECT_EQ(answer(r, 2), "");
    EXPECT_NE(answer(r, 3).find("BLACK TO MOVE"), std::string::npos);

    // A move cut at 79 characters keeps its head; a CR after "e7e8q" is no promotion letter.
    RunResult p = console("sb 8/4P3/8/8/8/k7/8/K7 w - - 0 1\r\nm e7e8q\r\nd\n");
    EXPECT_EQ(answer(p, 1), "");
    EXPECT_NE(answer(p, 2).find(" 8| |.| |.|Q|.| |.|"), std::string::npos) << answer(p, 2);

    // A NUL ends the line: what follows it is skipped with the rest.
    const char withNul[] = "m e2e4\0junk\nquit\0 now\n";
    RunResult n = console(std::string(withNul, sizeof withNul - 1));
    EXPECT_EQ(n.out.find("Error"), std::string::npos) << n.out;
    EXPECT_NE(n.out.find("Bye."), std::string::npos) << n.out;
}

TEST(ConsoleGame, FoolsMateIsAnnouncedAfterEveryLine) {
    RunResult r = console(std::string(FOOLS_MATE) + "\nd\nundo\nnew\n\nquit\n");
    expectAnswers(r, {
        {2, ""},
        {3, "GAME OVER  BLACK WON  \nCHECK!\n"},
        {4, "GAME OVER  BLACK WON  \nCHECK!\n"},  // an empty line repeats it
        {6, ""},                                  // the mate taken back reopens the game
        {8, ""},
        {9, "GAME OVER  GAME CANCELED\nBye.\n"},
    });
    EXPECT_TRUE(inOrder(answer(r, 5), {"WHITE TO MOVE", "GAME OVER  BLACK WON  \nCHECK!\n"}));
    EXPECT_EQ(answer(r, 7).find("GAME OVER"), std::string::npos);

    // The game reopened plays on, to a threefold repetition; taken back, the
    // position stands for the second time only, and the move brings the draw back.
    RunResult p = console(std::string(FOOLS_MATE) + "undo\nm d8e7\n" +
                          "M Nh3\nM Nc6\nM Ng1\nM Nb8\nM Nh3\nM Nc6\nM Ng1\nM Nb8\nundo\nM Nb8\nquit\n");
    expectAnswers(p, {{5, ""}, {12, ""}, {13, "GAME OVER  REMIS  \n"}, {14, ""}, {15, "GAME OVER  REMIS  \n"}});
}

TEST(ConsoleGame, SanMovesPlayTheSameGame) {
    RunResult r = console("M f3\nM e5\nM g4\nM Qh4#\nquit\n");
    EXPECT_EQ(answer(r, 3), "GAME OVER  BLACK WON  \nCHECK!\n");
}

TEST(ConsoleGame, DrawsEndTheGame) {
    struct Case {
        const char* name;
        std::string script;
        int lineOfEnd;  // answer index where the draw appears first
    };
    const Case cases[] = {
        {"stalemate", "sb k7/8/1K6/8/8/8/2Q5/8 w - - 0 1\nm c2c7\n", 1},
        {"fifty moves", "sb k7/8/1K6/8/8/8/2Q5/8 w - - 98 60\nm c2d2\nm a8b8\n", 2},
        {"threefold", "M Nf3\nM Nf6\nM Ng1\nM Ng8\nM Nf3\nM Nf6\nM Ng1\nM Ng8\n", 7},
        {"bare kings", "sb 8/8/8/8/3p4/3K4/8/7k w - - 0 1\nm d3d4\n", 1},
        {"king and bishop", "sb 8/8/8/8/8/3KB3/8/7k b - - 0 1\n", 0},
        {"two knights", "sb 8/8/8/8/8/3KNN2/8/7k w - - 0 1\n", 0},
    };
    for (const Case& c : cases) {
        RunResult r = console(c.script + "\nquit\n");
        for (int i = 0; i < c.lineOfEnd; ++i) EXPECT_EQ(answer(r, i).find("GAME OVER"), std::string::npos) << c.name;
        EXPECT_NE(answer(r, c.lineOfEnd).find("GAME OVER  REMIS  \n"), std::string::npos)
            << c.name << "\n" << r.out;
        EXPECT_NE(answer(r, c.lineOfEnd + 1).find("GAME OVER  REMIS  \n"), std::string::npos) << c.name;
    }
    // King and pawn against king plays on.
    RunResult kp = console("sb 8/8/8/8/8/3KP3/8/7k w - - 0 1\nquit\n");
    EXPECT_EQ(answer(kp, 0).find("GAME OVER"), std::string::npos);
}

TEST(ConsoleGame, MoveErrors) {
    struct Case {
        const char* line;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {"m e2e5", "Error - Illegal move.\n"},    {"m e2", "Error - Illegal syntax\n"},
        {"m", "Error - Illegal syntax\n"},        {"m i1i3", "Error - Illegal syntax\n"},
        {"m E2E4", "Error - Illegal move.\n"},    {"m E5E8", "Error - Illegal syntax\n"},
        {"M Nd2", "Error - Illegal syntax\n"},    {"M nf3", "Error - Illegal syntax\n"},
        {"M Nf6", "Error - Illegal syntax\n"},    {"m e2e4xyz", nullptr},
    };
    for (const Case& c : cases) {
        RunResult r = console(std::string(c.line) + "\nd\n");
        if (c.error) {
            EXPECT_EQ(answer(r, 0), c.error) << c.line;
            EXPECT_NE(answer(r, 1).find("WHITE TO MOVE  No# 0"), std::string::npos) << c.line;
        } else {
            EXPECT_EQ(answer(r, 0), "") << c.line;
            EXPECT_NE(answer(r, 1).find("BLACK TO MOVE  No# 1"), std::string::npos) << c.line;
        }
    }
    // A pinned knight may not leave the line to its king.
    RunResult pin = console("sb 4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1\nm e2c3\nd\n");
    EXPECT_EQ(answer(pin, 1), "Error - Illegal move -- would be check!\n");
    EXPECT_NE(answer(pin, 2).find("WHITE TO MOVE"), std::string::npos);
    EXPECT_NE(answer(pin, 2).find(" 2| |.| |.|N|.| |.|"), std::string::npos) << answer(pin, 2);
}

TEST(ConsoleGame, PromotionWithoutLetterIsAQueen) {
    RunResult r = console("sb 8/4P3/8/8/8/k7/8/K7 w - - 0 1\nm e7e8\nd\nundo\nm e7e8n\nd\n");
    EXPECT_NE(answer(r, 2).find(" 8| |.| |.|Q|.| |.|"), std::string::npos) << answer(r, 2);
    EXPECT_NE(answer(r, 5).find(" 8| |.| |.|N|.| |.|"), std::string::npos) << answer(r, 5);
}

TEST(ConsoleGame, UndoStopsWhereThePositionBegan) {
    RunResult r = console("undo\nd\nm e2e4\nm e7e5\nundo\nd\nsb 4k3/8/8/8/8/8/8/4K2R w K - 0 30\nundo\nd\n");
    EXPECT_EQ(answer(r, 0), "");
    EXPECT_NE(answer(r, 1).find("WHITE TO MOVE  No# 0"), std::string::npos);
    EXPECT_NE(answer(r, 5).find("BLACK TO MOVE  No# 1"), std::string::npos);
    EXPECT_EQ(answer(r, 7), "");
    EXPECT_NE(answer(r, 8).find(" 1|.| |.| |K| |.|R|"), std::string::npos) << answer(r, 8);
}

TEST(ConsoleGame, SetUpAndSideSwitchStartTheHistoryAfresh) {
    // Before the set-up the start position occurred twice; afterwards only once more.
    RunResult r = console("M Nf3\nM Nf6\nM Ng1\nM Ng8\n"
                          "sb rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 4 5\n"
                          "M Nf3\nM Nf6\nM Ng1\nM Ng8\n");
    EXPECT_EQ(r.out.find("GAME OVER"), std::string::npos) << r.out;

    // "dd S" hands the move over; a take back may not cross it.
    RunResult s = console("m e2e4\nm e7e5\ndd S\nundo\nd\nm e5e4\n");
    EXPECT_EQ(answer(s, 3), "");
    EXPECT_NE(answer(s, 4).find("BLACK TO MOVE  No# 2"), std::string::npos) << answer(s, 4);
    EXPECT_NE(answer(s, 4).find(" 5|.| |.| |p| |.| |"), std::string::npos) << answer(s, 4);
    EXPECT_EQ(answer(s, 5), "Error - Illegal move.\n");  // e4 is blocked
}

TEST(ConsoleGame, ASideSwitchUndoneAtOnceLeavesThePositionAsItWas) {
    // White's only move is the capture en passant; a take-back may go below the pair.
    RunResult r = console("sb 1r6/3p4/4k3/4P3/8/2n5/8/K7 b - - 0 1\nm d7d5\ndd S\ndd S\nm e5d6\nundo\nundo\nd\n");
    EXPECT_EQ(answer(r, 4), "");
    EXPECT_NE(answer(r, 7).find("BLACK TO MOVE"), std::string::npos) << answer(r, 7);
    EXPECT_NE(answer(r, 7).find(" 7|.| |.|p|.| |.| |"), std::string::npos) << answer(r, 7);

    // A move between the two switches: the second one starts the history afresh.
    RunResult m = console("m e2e4\nm d7d5\ndd S\nm e7e6\ndd S\nundo\nd\n");
    EXPECT_EQ(answer(m, 5), "");
    EXPECT_NE(answer(m, 6).find("BLACK TO MOVE  No# 3"), std::string::npos) << answer(m, 6);
    EXPECT_NE(answer(m, 6).find(" 6| |.| |.|p|.| |.|"), std::string::npos) << answer(m, 6);
}

TEST(ConsoleGame, ASideSwitchThatLeavesTheOtherKingInCheckIsRefused) {
    // The side to move is in check: after a switch its king could be taken.
    struct Case {
        const char* fen;
        const char* side;
        const char* row;  // a row of the unchanged board
        const char* nodes;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3R1K1 b - - 0 1", "BLACK TO MOVE", " 1|R| |.| |R| |K| |", "NODES       = 4\n"},
        {"8/8/8/8/8/8/3p4/4K2k w - - 0 1", "WHITE TO MOVE", " 2| |.| |p| |.| |.|", "NODES       = 5\n"},
    };
    for (const Case& c : cases) {
        RunResult r = console(std::string("sb ") + c.fen + "\ndd S\nd\nperft 1\n");
        // The side to move is in check, so the console's "CHECK!" follows.
        EXPECT_EQ(answer(r, 1), "Error - the side not to move would be in check\nCHECK!\n") << c.fen;
        EXPECT_NE(answer(r, 2).find(c.side), std::string::npos) << c.fen << answer(r, 2);
        EXPECT_NE(answer(r, 2).find(c.row), std::string::npos) << c.fen << answer(r, 2);
        EXPECT_NE(answer(r, 3).find(c.nodes), std::string::npos) << c.fen << answer(r, 3);
    }

    // Reached by play: after 3.Qh5+ Black is in check, so White may not take the move.
    RunResult r = console("m e2e4\nm f7f6\nm d1h5\ndd S\nd\n");
    EXPECT_EQ(answer(r, 2), "CHECK!\n");
    EXPECT_EQ(answer(r, 3), "Error - the side not to move would be in check\nCHECK!\n");
    EXPECT_NE(answer(r, 4).find("BLACK TO MOVE  No# 3"), std::string::npos) << answer(r, 4);
}

TEST(ConsoleGame, SetboardFailuresLeaveTheGame) {
    RunResult r = console("m e2e4\nsb no fen at all\nsb \"\nsb \"missing.fen\"\nsetboard\nsb \"\"\nd\n");
    for (int i = 1; i <= 5; ++i) {
        EXPECT_NE(answer(r, i).find("Error! FEN String not recognized.\n"), std::string::npos) << i;
        EXPECT_EQ(answer(r, i).find("GAME OVER"), std::string::npos) << i;
    }
    // Between two quotes is the empty name: the file step runs on it, and it is
    // the FEN directory (here none), which is no file.
    EXPECT_EQ(answer(r, 3), "Opening missing.fen ... Error!\nError! FEN String not recognized.\n");
    EXPECT_EQ(answer(r, 5), "Opening  ... Error!\nError! FEN String not recognized.\n");
    EXPECT_NE(answer(r, 6).find("BLACK TO MOVE  No# 1"), std::string::npos);

    // A file name in quotes, read from the FEN directory; CRLF line end.
    std::string dir = makeScratchDir(testName());
    writeFile(dir + "/dral.ini", "[Directories]\nFen_Directory=fen/\n");
    ::mkdir((dir + "/fen").c_str(), 0755);
    writeFile(dir + "/fen/pos.fen", "8/8/4Pk2/8/1K1N4/2N2b2/8/8 b - - 0 1\r\n");
    RunResult g = runDral(dir, "sb \"pos.fen\"\nd\nsb \"\"\nd\n");
    EXPECT_EQ(answer(g, 0).find("Error"), std::string::npos) << g.out;
    EXPECT_NE(answer(g, 1).find("BLACK TO MOVE"), std::string::npos) << g.out;
    EXPECT_EQ(answer(g, 2), "Opening fen/ ... Error!\nError! FEN String not recognized.\n");
    EXPECT_NE(answer(g, 3).find("BLACK TO MOVE"), std::string::npos) << g.out;
}

TEST(ConsoleGame, SetboardFromAFileReadsOnlyARegularFileAndTheStartOfItsLine) {
    std::string dir = makeScratchDir(testName());
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0644), 0);
    ::mkdir((dir + "/sub").c_str(), 0755);
    const std::string e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    // A comment after the position, far longer than the line is read.
    writeFile(dir + "/comment.fen", e4 + " " + std::string(5000, 'x') + "\n");
    writeFile(dir + "/blanks.fen", "4k3/8/8/8/8/8/8/4K3 w - - 0 1" + std::string(100000, ' ') + "\n");
    // Without its counters a position ends with the en-passant field: a long text
    // after it is no FEN, as it would not be in a short line either.
    writeFile(dir + "/nocounters.fen", "4k3/8/8/8/8/8/8/4K3 b - - " + std::string(5000, 'x') + "\n");
    writeFile(dir + "/ok.fen", "4k3/8/8/8/8/8/8/4K3 b - - 0 1\n");
    // Sparse files of 64 GiB without a line end: only their first bytes are read.
    writeFile(dir + "/huge.fen", "4k3/8/8/8/8/8/8/4K3 b - - 0 1");
    ASSERT_EQ(::truncate((dir + "/huge.fen").c_str(), 64LL << 30), 0);
    writeFile(dir + "/zeros.fen", "");
    ASSERT_EQ(::truncate((dir + "/zeros.fen").c_str(), 64LL << 30), 0);
    // None of them may wait for ever (a FIFO, a device): the run's bound catches a hang.
    RunResult r = runDral(dir,
                          "sb \"/dev/zero\"\nsb \"pipe\"\nsb \"sub\"\nsb \"zeros.fen\"\nsb \"nocounters.fen\"\n"
                          "sb \"comment.fen\"\nd\nsb \"blanks.fen\"\nd\nsb \"huge.fen\"\nd\nsb \"ok.fen\"\nd\n");
    ASSERT_FALSE(r.timedOut) << r.out;
    EXPECT_EQ(r.exitCode, 0);
    const char* notFiles[] = {"/dev/zero", "pipe", "sub"};
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(answer(r, i).find(std::string("Opening ") + notFiles[i] + " ... Error!\nError! FEN String not recognized.\n"),
                  std::string::npos)
            << answer(r, i);
    EXPECT_EQ(answer(r, 3), "Opening zeros.fen ... OK.\nError! FEN String not recognized.\n");
    EXPECT_EQ(answer(r, 4), "Opening nocounters.fen ... OK.\nError! FEN String not recognized.\n");
    const struct {
        int answer;
        const char* file;
        const char* side;
        const char* row;  // a row of the position set up
    } setUp[] = {
        {5, "comment.fen", "BLACK TO MOVE", " 4| |.| |.|P|.| |.|"},
        {7, "blanks.fen", "WHITE TO MOVE", " 1|.| |.| |K| |.| |"},
        {9, "huge.fen", "BLACK TO MOVE", " 1|.| |.| |K| |.| |"},
        {11, "ok.fen", "BLACK TO MOVE", " 1|.| |.| |K| |.| |"},
    };
    for (const auto& c : setUp) {
        EXPECT_NE(answer(r, c.answer).find(std::string("Opening ") + c.file + " ... OK.\n"), std::string::npos)
            << answer(r, c.answer);
        EXPECT_EQ(answer(r, c.answer).find("Error"), std::string::npos) << answer(r, c.answer);
        EXPECT_NE(answer(r, c.answer + 1).find(c.side), std::string::npos) << c.file << answer(r, c.answer + 1);
        EXPECT_NE(answer(r, c.answer + 1).find(c.row), std::string::npos) << c.file << answer(r, c.answer + 1);
    }
}

TEST(ConsoleGame, SetboardRefusesPositionsNoGameReaches) {
    // Black in check with White to move; kings side by side.
    RunResult r = console("sb 4k3/8/8/8/8/8/8/4R1K1 w - - 0 1\nsb 8/8/8/8/8/8/4k3/4K3 b - - 0 1\nd\n");
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(answer(r, i).find("Error! FEN String not recognized.\n"), std::string::npos) << answer(r, i);
    EXPECT_NE(answer(r, 2).find("WHITE TO MOVE  No# 0"), std::string::npos) << answer(r, 2);
}

TEST(ConsoleGame, GameIsBoundedByTheHistory) {
    std::string script;
    for (int i = 0; i < 128; ++i) script += "m g1f3\nm g8f6\nm f3g1\nm f6g8\n";
    script += "m g1f3\nd\n";
    RunResult r = console(script);
    EXPECT_FALSE(r.timedOut);
    std::string refused = answer(r, 512);
    EXPECT_NE(refused.find("Error - Illegal move -- the game is 512 plies long"), std::string::npos) << refused;
    EXPECT_NE(answer(r, 513).find("No# 512"), std::string::npos);
}

TEST(ConsoleCommands, DumpAndInfo) {
    RunResult r = console("d\ninfo\n");
    std::vector<std::string> d = lines(answer(r, 0));
    ASSERT_GE(d.size(), 18u);
    EXPECT_EQ(d[0], "   A B C D E F G H    WHITE TO MOVE  No# 0");
    EXPECT_EQ(d[1], "  |-+-+-+-+-+-+-+-|");
    EXPECT_EQ(d[2], " 8|r|n|b|q|k|b|n|r|");
    EXPECT_EQ(d[6], " 6| |.| |.| |.| |.|");
    EXPECT_EQ(d[16], " 1|R|N|B|Q|K|B|N|R|");

    std::vector<std::string> info = lines(answer(r, 1));
    std::string rule(58, '-');
    ASSERT_EQ(info.size(), 18u) << answer(r, 1);
    EXPECT_EQ(info[0], "");
    EXPECT_EQ(info[1], rule);
    EXPECT_EQ(info[2], "-                     d r a l");
    EXPECT_EQ(info[4], "- Chess program by Hobrin");
    EXPECT_EQ(info[6], "- VERSION               : 0.19 JA");
    EXPECT_EQ(info[7].rfind("- COMPILED              : ", 0), 0u);
    EXPECT_EQ(info[9], "- HASHSIZE (KByte)      : 16384");
    EXPECT_EQ(info[10], "- HASHSIZE - MAXENTRIES : 1048576");
    EXPECT_EQ(info[12], "- PHASHSIZE (KByte)     : 3072");
    EXPECT_EQ(info[13], "- PHASHSIZE - MAXENTRIES: 262144");
    EXPECT_EQ(info[15], "- MSB-LSB WITH ASM      : YES");
    EXPECT_EQ(info[16], rule);
    EXPECT_EQ(info[17], "");
}

TEST(ConsoleCommands, HelpListingPausesAfterEighteenLines) {
    RunResult stop = console("help\nn\nquit\n");
    std::vector<std::string> l = lines(answer(stop, 0));
    ASSERT_GE(l.size(), 20u) << answer(stop, 0);
    EXPECT_EQ(l[0], "- M           : Make move using SAN.");
    EXPECT_EQ(l[18], "");
    EXPECT_EQ(l[19], "More (y/n)?");
    EXPECT_EQ(l.size(), 20u);  // "n" ends the listing
    bool helpLine = false, pgnLine = false;
    for (const std::string& s : l) {
        helpLine |= s == "- help, ?     : Show help.";
        pgnLine |= s == "- PGN         : PGN <filename> - opens a PGN database file.";
    }
    EXPECT_TRUE(helpLine);
    EXPECT_TRUE(pgnLine);
    // The names are sorted byte by byte.
    for (std::size_t i = 1; i < 18; ++i) EXPECT_LT(l[i - 1].substr(2, 12), l[i].substr(2, 12));

    // "y" goes on; a long answer decides by its first 9 characters, and the rest
    // of its line is the console's next line (here "d").
    RunResult more = console("help\nyes, go  d\nhelp\nY\n");
    std::vector<std::string> m = lines(answer(more, 0));
    EXPECT_GT(m.size(), 20u);
    EXPECT_EQ(m.back(), "- undo        : Take back one move.");
    bool sbLine = false;
    for (const std::string& s : m) sbLine |= s == "- setboard, sb: Load position in FEN format. [HELP]";
    EXPECT_TRUE(sbLine);
    EXPECT_EQ(countOf(more.out, "Error"), 0);
    EXPECT_NE(answer(more, 1).find("WHITE TO MOVE"), std::string::npos) << answer(more, 1);
    EXPECT_EQ(lines(answer(more, 2)).size(), 20u);
}

TEST(ConsoleCommands, HelpOnOneCommand) {
    RunResult r = console("help ?\nhelp help\n? sb\n");
    EXPECT_EQ(answer(r, 0), "\nCOMMAND    : ?\nDESCRIBTION: Show help.\n\nDETAILS...\nN/A\n");
    EXPECT_EQ(answer(r, 1), "\nCOMMAND    : help\nDESCRIBTION: Show help.\n\nDETAILS...\nN/A\n");
    EXPECT_EQ(answer(r, 2),
              "\nCOMMAND    : sb\nDESCRIBTION: Load position in FEN format. [HELP]\n\nDETAILS...\n"
              "- sb \"<file_name>\"|<FEN_string>\n- with file_name : name of a file containing a FEN string\n"
              "-      FEN_string: legal FEN string like 8/8/4Pk2/8/1K1N4/2N2b2/8/8 w - - 0 1\n\n");
}

TEST(ConsoleCommands, PerftAndDebug) {
    RunResult r = console("perft 1\nperft\ndd\ndd x\ndd mxyz\ndd K\ndd k\ndd h\ndd S\nd\nperft -1\n");
    EXPECT_TRUE(inOrder(answer(r, 0), {"PERFT ... DEPTH = 1\n", "NODES       = 20\n"}));
    EXPECT_TRUE(inOrder(answer(r, 1), {"PERFT ... DEPTH = 3\n", "NODES       = 8902\n"}));
    EXPECT_EQ(answer(r, 2), "");
    EXPECT_EQ(answer(r, 3), "");
    std::vector<std::string> moves = lines(answer(r, 4));
    ASSERT_EQ(moves.size(), 21u) << answer(r, 4);
    EXPECT_EQ(moves[0], "MOVES");
    EXPECT_EQ(countOf(answer(r, 4), "see_val"), 0);
    EXPECT_NE(answer(r, 4).find("g1f3  Nf3"), std::string::npos);
    EXPECT_EQ(answer(r, 5), "");
    std::vector<std::string> killers = lines(answer(r, 6));
    EXPECT_EQ(killers.size(), 512u);
    EXPECT_EQ(killers[511].rfind("511) ", 0), 0u);
    EXPECT_TRUE(inOrder(answer(r, 7), {"TT-STATISTIC\n\n", "INSERT->FREE     : ", "FOUND [0] : ",
                                       "FOUND [3] : ", "PAWN TT STATISTIC\n\n", "NOT FOUND        : "}));
    EXPECT_EQ(answer(r, 8), "");
    EXPECT_NE(answer(r, 9).find("BLACK TO MOVE"), std::string::npos);
    EXPECT_NE(answer(r, 9).find(" 2|P|P|P|P|P|P|P|P|"), std::string::npos);
    EXPECT_EQ(answer(r, 10), "Error - Illegal value for depth.\n");
}

TEST(ConsoleConfig, WarningsDefaultsAndSizes) {
    RunResult r = console("info\n",
                          "; test settings\n[Hash]\nSize=1M\n[PawnHash]\nSize = 0.5M\nbroken line\n[General]\n"
                          "Resign=yes\n");
    EXPECT_TRUE(inOrder(r.out, {"Loading data from dral.ini ...\n", "WARNING: PARSE ERROR IN LINE 6\n",
                                "ERROR IN dral.ini\n", "COULDN'T READ Directories.Fen_Directory - USING DEFAULT\n",
                                "Directories.Fen_Directory  = \n", "General.Logging            = 1\n",
                                "General.Resign             = 0\n", "Hash.Size                  = 1048576\n",
                                "PawnHash.Size              = 524288\n", "#Board ready"}));
    EXPECT_NE(answer(r, 0).find("- HASHSIZE (KByte)      : 1024\n"), std::string::npos) << answer(r, 0);

    RunResult bad = console("quit\n", "[Hash]\nSize=2048M\n[PawnHash]\nSize=-3\n");
    EXPECT_TRUE(inOrder(bad.out, {"ILLEGAL VALUE FOR 'Hash.Size' - USING DEFAULT\n",
                                  "Hash.Size                  = 20000000\n",
                                  "ILLEGAL VALUE FOR 'PawnHash.Size' - USING DEFAULT\n",
                                  "PawnHash.Size              = 4000000\n"}));
    EXPECT_EQ(bad.out.find("ERROR IN dral.ini"), std::string::npos);
}

TEST(ConsoleConfig, LoggingOnAndOff) {
    std::string dir;
    RunResult on = console("info\nhelp\nn\nfoo\nquit\n", "", &dir);
    std::string log = readFile(dir + "/dral.log");
    EXPECT_EQ(log.find("#Initializing"), std::string::npos);
    EXPECT_EQ(log.find("Make move using SAN"), std::string::npos);  // help stays off the log
    EXPECT_EQ(log.find("Clearing Hash"), std::string::npos);        // so do the table-clearing lines
    EXPECT_TRUE(inOrder(log, {"# VERSION: 0.19 JA\n", "Loading start position ... OK.\n", "DRAL> info\n",
                              "- Chess program by Hobrin\n", "DRAL> help\n", "DRAL> foo\n",
                              "Error - Unknown Command\n", "DRAL> quit\n", "GAME OVER  GAME CANCELED\nBye.\n"}))
        << log;

    RunResult off = console("info\nquit\n", "[General]\nLogging=off\n", &dir);
    EXPECT_NE(off.out.find("General.Logging            = 0\n"), std::string::npos);
    EXPECT_TRUE(dral_test::fileExists(dir + "/dral.log"));
    EXPECT_EQ(readFile(dir + "/dral.log"), "");

    // A log that cannot be created leaves logging off and the console talking.
    std::string blocked = makeScratchDir(testName() + "-blocked");
    ::mkdir((blocked + "/dral.log").c_str(), 0755);
    RunResult r = runDral(blocked, "info\nfoo\nquit\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("- Chess program by Hobrin\n"), std::string::npos);
    EXPECT_NE(r.out.find("Error - Unknown Command\n"), std::string::npos);
    EXPECT_NE(r.out.find("GAME OVER  GAME CANCELED\nBye.\n"), std::string::npos);
}

TEST(ConsoleCommands, CreateDatabaseLeavesAConsistentBoard) {
    std::string dir;
    RunResult r = console("create_kedb and more words\nundo\nd\nnew\nperft 1\n", "", &dir);
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(inOrder(answer(r, 0), {"Legal Positions: 165676", "Writing data ... OK"})) << answer(r, 0);
    EXPECT_EQ(readFile(dir + "/kedb.kpk"), readFile(std::string(DRAL_BUILD_DIR) + "/kedb.kpk"));
    EXPECT_EQ(answer(r, 1), "");  // nothing to take back in the scratch position
    EXPECT_NE(answer(r, 2).find("TO MOVE"), std::string::npos);
    EXPECT_NE(answer(r, 4).find("NODES       = 20\n"), std::string::npos);
}
