// The PGN commands through the real binary.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "support/dral_names.h"

namespace {

const char* const KNIGHTS = "[White \"A\"]\n\n1. Nf3 Nf6 2. Ng1 *\n";
// Rows 3 and 6 of the board dump with and without the knights on f3 and f6.
const char* const F3 = " 3|.| |.| |.|N|.| |";
const char* const F6 = " 6| |.| |.| |n| |.|";

}  // namespace

TEST(PgnCommands, NothingOpenYet) {
    std::string dir = makeScratchDir(testName("pgn-"));
    RunResult r = runDral(dir, "PGNnext\npgn +\npgn #\nPGN missing.pgn\nPGNnext\nquit\n");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(answer(r, i), "Error - No PGN-File open.\n") << i;
    EXPECT_EQ(answer(r, 3), "Error - File not found.\n");
    EXPECT_EQ(answer(r, 4), "Error - No PGN-File open.\n");
}

TEST(PgnCommands, ScanCountsEveryGameOrStopsAtTheFirstBadOne) {
    struct Case {
        std::string file;
        const char* total;
    } cases[] = {
        {std::string(DRAL_TEST_DATA) + "/wcc_first10.pgn", "TOTAL GAMES READ: 10\n"},
        {std::string(DRAL_TEST_DATA) + "/wcc_first40.pgn", "TOTAL GAMES READ: 40\n"},
        {std::string(DRAL_TEST_DATA) + "/mate_in_2_part.pgn", "TOTAL GAMES READ: 11\n"},
        {std::string(DRAL_TEST_DATA) + "/mate_in_3_part.pgn", "TOTAL GAMES READ: 10\n"},
        {std::string(DRAL_TEST_DATA) + "/mate_in_4_part.pgn", "TOTAL GAMES READ: 10\n"},
        // The whole files, when the project data is at hand.
        {std::string(DRAL_TEST_DATA) + "/../../../shared/data/wcc_1886-1985.pgn", "TOTAL GAMES READ: 685\n"},
        {std::string(DRAL_TEST_DATA) + "/../../../shared/data/mate_in_2.pgn", "TOTAL GAMES READ: 166\n"},
        {std::string(DRAL_TEST_DATA) + "/../../../shared/data/mate_in_3.pgn", "TOTAL GAMES READ: 375\n"},
        {std::string(DRAL_TEST_DATA) + "/../../../shared/data/mate_in_4.pgn", "TOTAL GAMES READ: 373\n"},
    };
    for (const Case& c : cases) {
        if (!fileExists(c.file)) continue;
        std::string dir = makeScratchDir(testName("pgn-") + std::to_string(&c - cases));
        writeFile(dir + "/in.pgn", readFile(c.file));
        RunResult r = runDral(dir, "PGNscan in.pgn\nquit\n");
        EXPECT_NE(r.out.find(std::string("======================================\n") + c.total), std::string::npos)
            << c.file;
        EXPECT_EQ(countOf(r.out, "Error - "), 0) << c.file;
    }

    std::string dir = makeScratchDir(testName("pgn-") + "-bad");
    writeFile(dir + "/bad.pgn", "1. e4 *\n\n1. d4 *\n\n1. e4 e5 2. Ke3 *\n\n1. c4 *\n");
    RunResult r = runDral(dir, "PGNscan bad.pgn\nPGNnext\nquit\n");
    EXPECT_NE(answer(r, 0).find("Error - SAN-Move not possible.\n"), std::string::npos);
    EXPECT_EQ(r.out.find("TOTAL GAMES READ"), std::string::npos);
    EXPECT_EQ(answer(r, 1), "Error - No PGN-File open.\n");  // a failed scan opens nothing
    // The log holds the protocol up to the failing move.
    const std::string log = readFile(dir + "/error.log");
    EXPECT_NE(log.find("MOVE NO#: 2     a8a8               [lineno=5]\n"), std::string::npos) << log;
}

TEST(PgnCommands, ScanReadsLfCrlfAndCrOnlyFilesAlike) {
    // A string over two lines, too: its line end is an LF whatever the file's.
    const std::string lf =
        "[Event \"x\"]\n\n1. e4 e5 ; note\n2. Nf3 Nc6 1-0\n\n[Event \"y\nz\"]\n1. d4\n{a\nb} d5 *\n";
    struct Case {
        const char* name;
        const char* end;
    } cases[] = {{"lf", "\n"}, {"crlf", "\r\n"}, {"cr", "\r"}};
    std::string firstLog;
    for (const Case& c : cases) {
        std::string text;
        for (char ch : lf) text += ch == '\n' ? std::string(c.end) : std::string(1, ch);
        std::string dir = makeScratchDir(testName("pgn-") + c.name);
        writeFile(dir + "/in.pgn", text);
        RunResult r = runDral(dir, "PGNscan in.pgn\nquit\n");
        EXPECT_NE(answer(r, 0).find("TOTAL GAMES READ: 2\n"), std::string::npos) << c.name << answer(r, 0);
        EXPECT_EQ(countOf(r.out, "Error - "), 0) << c.name;
        const std::string log = readFile(dir + "/error.log");
        if (firstLog.empty()) firstLog = log;
        EXPECT_EQ(log, firstLog) << c.name;  // tags, moves and line numbers alike
        EXPECT_NE(log.find("[Event ---> y\nz]\n"), std::string::npos) << c.name << log;
    }

    // A CR alone between two tokens used to join them.
    std::string dir = makeScratchDir(testName("pgn-") + "-glued");
    writeFile(dir + "/cr.pgn", "[Event \"x\"]\r\r1. e4 e5\r2. Nf3 Nc6 1-0\r");
    writeFile(dir + "/cr2.pgn", "[Event \"x\"]\n\n1. e4\re5 2. Nf3 *\n");
    RunResult r = runDral(dir, "PGNscan cr.pgn\nPGNscan cr2.pgn\nquit\n");
    for (int i = 0; i < 2; ++i) EXPECT_NE(answer(r, i).find("TOTAL GAMES READ: 1\n"), std::string::npos) << answer(r, i);
    EXPECT_EQ(countOf(r.out, "Error - "), 0) << r.out;
}

// An over-long token where a game's moves begin fails that game as "@" there does:
// the game before is read, the rest of the failed game is read past, and the next
// PGNnext reads the game after it.
TEST(PgnCommands, AnOverLongTokenAtAGamesStartFailsThatGame) {
    const std::size_t over = (1 << 20) + 1;
    auto game = [](const std::string& event, const std::string& moves) {
        return "[Event \"" + event + "\"]\n[Result \"*\"]\n\n" + moves + " *\n\n";
    };
    const std::string tooLong = "Error - Token longer than 1048576 characters.\n";
    struct Case {
        const char* name;
        std::string moves;
        std::string error;
    } cases[] = {
        {"bad", "@ 1. d4", "Error - No match.\n"},
        {"number", std::string(over, '1') + ". d4", tooLong},
        {"move", std::string(over, 'd') + " d4", tooLong},
        {"glyph", "$" + std::string(over, '1') + " d4", tooLong},
    };
    const char* const E4 = " 4| |.| |.|P|.| |.|";
    const char* const C4 = " 4| |.|P|.| |.| |.|";
    const char* const EMPTY4 = " 4| |.| |.| |.| |.|";
    for (const Case& c : cases) {
        const std::string dir = makeScratchDir(testName("pgn-") + c.name);
        writeFile(dir + "/m.pgn", game("one", "1. e4") + game("two", c.moves) + game("three", "1. c4"));
        RunResult r = runDral(dir, "PGNscan m.pgn\nPGN m.pgn\nd\nPGNnext\nd\nPGNnext\nd\nPGNnext\nquit\n");
        auto endsIn = [&](int n, const std::string& error) {
            const std::string text = answer(r, n);
            return text.size() >= error.size() && text.compare(text.size() - error.size(), error.size(), error) == 0 &&
                   countOf(text, "Error") == 1;
        };
        EXPECT_TRUE(endsIn(0, c.error)) << c.name << answer(r, 0);  // no total
        EXPECT_EQ(countOf(answer(r, 0), "Loading start position"), 2) << c.name;  // game one, then two
        EXPECT_EQ(countOf(answer(r, 1), "Error"), 0) << c.name;
        EXPECT_NE(answer(r, 2).find(E4), std::string::npos) << c.name;
        EXPECT_TRUE(endsIn(3, c.error)) << c.name << answer(r, 3);
        EXPECT_NE(answer(r, 4).find(EMPTY4), std::string::npos) << c.name << answer(r, 4);  // no d4
        EXPECT_NE(answer(r, 4).find("WHITE TO MOVE"), std::string::npos) << c.name;
        EXPECT_EQ(countOf(answer(r, 5), "Error"), 0) << c.name << answer(r, 5);
        EXPECT_NE(answer(r, 6).find(C4), std::string::npos) << c.name << answer(r, 6);  // game three
        EXPECT_EQ(answer(r, 7), "Error - No more games in database.\n") << c.name;
        const std::string log = readFile(dir + "/error.log");
        EXPECT_NE(log.find("[Event ---> two]\n[Result ---> *]\n====> RESULT *\nPARSE-FEHLER\n"), std::string::npos)
            << c.name << log;
        EXPECT_NE(log.find("[Event ---> three]\n"), std::string::npos) << c.name << log;
        EXPECT_EQ(log.find("d2d4"), std::string::npos) << c.name << log;
    }
}

// Ten million tag pairs in one game would take gigabytes: the game stops at the
// first pair over the bound, in a memory limit far below what keeping them needs.
TEST(PgnCommands, AGamesTagPairsAreBounded) {
#if defined(__SANITIZE_ADDRESS__)
    const long limitKb = 0;
    const int pairs = 300000;
#else
    const long limitKb = 200000;
    const int pairs = 3000000;
#endif
    const std::string dir = makeScratchDir(testName("pgn-"));
    {
        std::ofstream out(dir + "/tags.pgn", std::ios::binary);
        out << "[Event \"t\"]\n";
        char line[32];
        for (int i = 0; i < pairs; ++i) {
            std::snprintf(line, sizeof line, "[T%07d \"v\"]\n", i);
            out << line;
        }
        out << "\n1. e4 *\n";
        ASSERT_TRUE(out.good());
    }
    writeFile(dir + "/repeated.pgn", [] {
        std::string text;
        for (int i = 0; i < 1001; ++i) text += "[Event \"v\"]\n";
        return text + "\n1. e4 *\n";
    }());
    RunResult r = runDral(dir, "PGNscan tags.pgn\nPGN repeated.pgn\ncreatebook tags.pgn b.bin 4\nquit\n", {},
                          dral_test::kHangBoundMs / 1000, limitKb);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out.substr(0, 2000);
    const std::string tooMany = "Error - Game with more than 1000 tag pairs.\n";
    EXPECT_EQ(answer(r, 0), tooMany);
    EXPECT_EQ(answer(r, 1), tooMany);  // repeated names count as well
    EXPECT_NE(answer(r, 2).find(tooMany), std::string::npos) << answer(r, 2);
    EXPECT_FALSE(fileExists(dir + "/b.bin"));
    EXPECT_EQ(readFile(dir + "/error.log"), "PARSE-FEHLER\nlineno    = 1001\n-> Game with more than 1000 tag pairs.\n");
    ::unlink((dir + "/tags.pgn").c_str());
}

// After an error in a game's tags the rest of that game, its tags and its moves, is
// no game of its own: the next PGNnext reads the game after it (at the file's end:
// no more games).
TEST(PgnCommands, AnErrorInAGamesTagsSkipsTheRestOfThatGame) {
    std::string manyPairs;
    char line[32];
    for (int i = 0; i < 1499; ++i) {
        std::snprintf(line, sizeof line, "[T%04d \"v\"]\n", i);
        manyPairs += line;
    }
    const std::string one = "[Event \"one\"]\n[Result \"*\"]\n\n1. e4 *\n\n[Event \"two\"]\n";
    const std::string tail = "[White \"TAILWHITE\"]\n\n1. d4 *\n\n[Event \"three\"]\n\n1. c4 *\n";
    const std::string fenError = "Error - FEN tag not recognized.\n";
    struct Case {
        const char* what;
        std::string text;
        std::string error;
        bool atEnd;  // the error at the file's end
    } cases[] = {
        {"over the tag-pair bound", one + manyPairs + tail, "Error - Game with more than 1000 tag pairs.\n", false},
        {"a FEN tag that is no position", one + "[FEN \"garbage\"]\n" + tail, fenError, false},
        {"a FEN tag without kings", one + "[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n" + tail, fenError, false},
        {"a FEN tag that is no position, then the end", one + "[FEN \"garbage\"]\n", fenError, true},
    };
    const std::string noMore = "Error - No more games in database.\n";
    for (const Case& c : cases) {
        const std::string dir = makeScratchDir(testName("pgn-") + std::to_string(&c - cases));
        writeFile(dir + "/t.pgn", c.text);
        RunResult r = runDral(dir, "PGN t.pgn\nPGNnext\nPGNnext\nd\nPGNnext\nquit\n");
        ASSERT_FALSE(r.timedOut) << c.what;
        EXPECT_EQ(countOf(answer(r, 0), "Error"), 0) << c.what << answer(r, 0);
        EXPECT_EQ(answer(r, 1), c.error) << c.what;
        if (c.atEnd) {
            EXPECT_EQ(answer(r, 2), noMore) << c.what;
        } else {
            EXPECT_EQ(countOf(answer(r, 2), "Error"), 0) << c.what << answer(r, 2);
        }
        // Game three's c4, never the tail's d4; at the end the Board stays after game one's e4.
        const char* const row4 = c.atEnd ? " 4| |.| |.|P|.| |.|" : " 4| |.|P|.| |.| |.|";
        EXPECT_NE(answer(r, 3).find(row4), std::string::npos) << c.what << answer(r, 3);
        EXPECT_EQ(answer(r, 4), noMore) << c.what;
        const std::string log = readFile(dir + "/error.log");
        EXPECT_EQ(log.find("d2d4"), std::string::npos) << c.what << log;
        EXPECT_EQ(log.find("c2c4") != std::string::npos, !c.atEnd) << c.what;
    }
}

// Whatever breaks a game, in its tags or its moves: the command says so, the next
// PGNnext reads the next game whole, and no game is made of the broken one's rest.
TEST(PgnCommands, AfterABrokenGameTheNextGameIsRead) {
    const std::string good = "[Event \"good\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n";
    const std::string next = "[Event \"next\"]\n[Result \"0-1\"]\n\n1. c4 c5 0-1\n\n";
    const std::string deep = std::string(65, '(') + "1. d4 1-0" + std::string(65, ')');
    struct Case {
        const char* what;
        std::string broken;
        const char* error;
    } cases[] = {
        {"a move not possible", "[Event \"b\"]\n\n1. Nf3 d5 2. Nf3 e5 *\n\n", "Error - SAN-Move not possible.\n"},
        {"a move that is no SAN", "[Event \"b\"]\n\n1. Nf3 d5 2. e9 e5 *\n\n", "Error - Syntax Error in SAN-Move.\n"},
        {"a FEN tag that is no position", "[Event \"b\"]\n[FEN \"garbage\"]\n\n1. Nf3 *\n\n",
         "Error - FEN tag not recognized.\n"},
        {"a bad token", "[Event \"b\"]\n\n1. Nf3 @ d5 2. Nc3 *\n\n", "Error - No match.\n"},
        {"no result marker", "[Event \"b\"]\n\n1. Nf3 d5\n\n", "Error - No match.\n"},
        {"no tags and no result marker", "1. Nf3 d5\n\n", "Error - No match.\n"},
        // A result marker inside the variations still belongs to them.
        {"variations too deep", "[Event \"b\"]\n\n1. Nf3 " + deep + " d5 *\n\n",
         "Error - Variations nested more than 64 deep.\n"},
    };
    const std::string listing = "0, 0: c2c4  WTM WAIT_MV \n1, 0: c7c5  WAIT_MV \n\n";
    for (const Case& c : cases) {
        const std::string dir = makeScratchDir(testName("pgn-") + std::to_string(&c - cases));
        writeFile(dir + "/e.pgn", good + c.broken + next);
        writeFile(dir + "/first.pgn", c.broken + next);
        RunResult r = runDral(dir, "PGN e.pgn\nPGNnext\nPGNnext\npgn #\nPGNnext\nPGN first.pgn\nPGNnext\npgn #\nquit\n");
        ASSERT_FALSE(r.timedOut) << c.what;
        EXPECT_EQ(countOf(answer(r, 0), "Error"), 0) << c.what;
        const std::string broken = answer(r, 1);
        EXPECT_EQ(broken.substr(broken.size() < std::strlen(c.error) ? 0 : broken.size() - std::strlen(c.error)), c.error)
            << c.what << broken;
        EXPECT_EQ(countOf(broken, "Error - "), 1) << c.what;
        EXPECT_EQ(countOf(answer(r, 2), "Error"), 0) << c.what << answer(r, 2);
        EXPECT_NE(answer(r, 3).find(listing), std::string::npos) << c.what << answer(r, 3);
        EXPECT_EQ(answer(r, 4), "Error - No more games in database.\n") << c.what;
        // A broken first game: the file is open all the same, PGNnext reads the second.
        EXPECT_NE(answer(r, 5).find(c.error), std::string::npos) << c.what << answer(r, 5);
        EXPECT_EQ(countOf(answer(r, 6), "Error"), 0) << c.what << answer(r, 6);
        EXPECT_NE(answer(r, 7).find(listing), std::string::npos) << c.what << answer(r, 7);
    }
}

TEST(PgnCommands, ListingStepsAndTheirGuards) {
    std::string dir = makeScratchDir(testName("pgn-"));
    writeFile(dir + "/k.pgn", KNIGHTS);
    RunResult r = runDral(dir,
                          "PGN k.pgn\npgn #\n"                      // 0 1
                          "pgn -\nd\npgn -\npgn -\npgn -\nd\n"      // 2..7
                          "pgn +\nd\npgn x\npgn\nd\n"               // 8..12
                          "new\npgn -\npgn +\nd\n"                  // 13..16
                          "m e2e4\npgn -\nd\n"                      // 17..19
                          "pgn n\npgn +\npgn +\npgn +\npgn +\nd\n"  // 20..25
                          "quit\n");
    EXPECT_NE(answer(r, 0).find("Loading start position ... OK.\n"), std::string::npos);
    EXPECT_EQ(countOf(answer(r, 0), "Error"), 0);
    const std::string listing = answer(r, 1);
    EXPECT_NE(listing.find("0, 0: g1f3  WTM WAIT_MV \n1, 1: g8f6  WAIT_MV \n2, 2: f3g1  WTM WAIT_MV \n\n"),
              std::string::npos)
        << listing;
    // The reading left the game's three moves on the Board: "-" takes back the last.
    EXPECT_NE(answer(r, 3).find(F3), std::string::npos);
    EXPECT_NE(answer(r, 3).find("WHITE TO MOVE"), std::string::npos);
    // At the start "-" does nothing more.
    EXPECT_EQ(answer(r, 7).find(F3), std::string::npos);
    EXPECT_EQ(answer(r, 7).find(F6), std::string::npos);
    EXPECT_NE(answer(r, 7).find("WHITE TO MOVE"), std::string::npos);
    EXPECT_NE(answer(r, 9).find(F3), std::string::npos);
    EXPECT_NE(answer(r, 9).find("BLACK TO MOVE"), std::string::npos);
    EXPECT_EQ(answer(r, 10), "");
    EXPECT_EQ(answer(r, 11), "");
    EXPECT_NE(answer(r, 12).find(F3), std::string::npos);
    // After "new" the index no longer fits the Board: "-" has nothing of the game to
    // take back and the game's next move (Black's) is not legal here.
    EXPECT_EQ(answer(r, 16).find(F3), std::string::npos);
    EXPECT_EQ(answer(r, 16).find(F6), std::string::npos);
    EXPECT_NE(answer(r, 16).find("WHITE TO MOVE"), std::string::npos);
    // A move of the user's own is never taken back.
    EXPECT_NE(answer(r, 19).find("BLACK TO MOVE"), std::string::npos);
    EXPECT_NE(answer(r, 19).find(" 4| |.| |.|P|.| |.|"), std::string::npos);
    // "n" restarts the game; "+" walks to its end and stops there.
    EXPECT_NE(answer(r, 25).find("BLACK TO MOVE"), std::string::npos);
    EXPECT_NE(answer(r, 25).find(F6), std::string::npos);
    EXPECT_EQ(answer(r, 25).find(F3), std::string::npos);
}

TEST(PgnCommands, FifosAreNoFiles) {
    std::string dir = makeScratchDir(testName("pgn-"));
    writeFile(dir + "/k.pgn", KNIGHTS);
    ::mkfifo((dir + "/in.pgn").c_str(), 0644);
    ::mkfifo((dir + "/error.log").c_str(), 0644);
    RunResult r = runDral(dir, "PGN in.pgn\nPGNscan k.pgn\nquit\n");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(answer(r, 0), "Error - File not found.\n");
    // An error log that cannot be written only turns the log off.
    EXPECT_NE(answer(r, 1).find("TOTAL GAMES READ: 1\n"), std::string::npos);
}

TEST(PgnCommands, NextGameFenGamesAndTheLog) {
    std::string dir = makeScratchDir(testName("pgn-"));
    writeFile(dir + "/two.pgn",
              std::string(KNIGHTS) + "\n[FEN \"4k3/8/8/8/8/8/4P3/4K1N1 w - - 0 1\"]\n\n1. Nf3 Kd7 *\n");
    RunResult r = runDral(dir, "PGN two.pgn\nPGNnext\nd\npgn n\nd\npgn #\nPGNnext\nPGN two.pgn\nquit\n");
    EXPECT_NE(answer(r, 1).find("Setting up FEN position ... OK.\n"), std::string::npos);
    EXPECT_NE(answer(r, 2).find(" 7|.| |.|k|.| |.| |"), std::string::npos) << answer(r, 2);
    EXPECT_NE(answer(r, 4).find(" 8| |.| |.|k|.| |.|"), std::string::npos) << answer(r, 4);
    EXPECT_NE(answer(r, 4).find("WHITE TO MOVE"), std::string::npos);
    EXPECT_NE(answer(r, 5).find("0, 0: g1f3  WTM WAIT_MV \n1, 1: e8d7  WAIT_MV \n\n"), std::string::npos)
        << answer(r, 5);
    EXPECT_EQ(answer(r, 6), "Error - No more games in database.\n");
    // Each "PGN" starts the log afresh: one game's protocol.
    const std::string log = readFile(dir + "/error.log");
    EXPECT_EQ(countOf(log, "taglist"), 1) << log;
    EXPECT_NE(log.find("[White ---> A]\nMOVE NO#: 0     g1f3               [lineno=3]\n"), std::string::npos) << log;

    // A failed "PGN" leaves nothing of the earlier file to read.
    RunResult again = runDral(dir, "PGN two.pgn\nPGN missing.pgn\nPGNnext\nquit\n");
    EXPECT_EQ(answer(again, 1), "Error - File not found.\n");
    EXPECT_EQ(answer(again, 2), "Error - No more games in database.\n");
}

// A string that never ends, 300 MB of NULs in a sparse file: every command that
// reads PGN stops at it with its own error, in bounded memory, and the log says
// why. Under a memory limit far below the file's size, where keeping it would fail.
TEST(PgnCommands, AnEndlessStringIsAParseErrorInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves far more address space; its slower reading gets less.
    const long limitKb = 0;
    const long long size = 64LL << 20;
#else
    const long limitKb = 200000;
    const long long size = 300LL << 20;
#endif
    const std::string dir = makeScratchDir(testName("pgn-"));
    auto sparse = [&](const std::string& name, const std::string& head) {
        writeFile(dir + "/" + name, head);
        ASSERT_EQ(::truncate((dir + "/" + name).c_str(), size), 0);
    };
    sparse("big.pgn", "[Event \"x");
    sparse("second.pgn", "[Event \"a\"]\n1. Nf3 *\n\n[Event \"b\"]\n1. e4 \"x");
    const std::string tooLong = "Error - Token longer than 1048576 characters.\n";
    RunResult scan = runDral(dir, "PGNscan big.pgn\npgn +\nquit\n", {}, dral_test::kHangBoundMs / 1000, limitKb);
    ASSERT_FALSE(scan.timedOut);
    EXPECT_EQ(scan.exitCode, 0) << scan.out;
    EXPECT_EQ(answer(scan, 0), tooLong);
    EXPECT_EQ(answer(scan, 1), "Error - No PGN-File open.\n");
    EXPECT_EQ(readFile(dir + "/error.log"),
              "PARSE-FEHLER\nlineno    = 1\n-> Token longer than 1048576 characters.\n"
              "-> WARNING: Couldn\xb4t read tagpair in line 1\n-> SKIPPING\n");

    // The first game is read; the next stops in its move text, the Board after e4.
    RunResult next = runDral(dir, "PGN second.pgn\nd\nPGNnext\nd\nPGNnext\ncreatebook second.pgn b.bin 4\nquit\n",
                             {}, 300, limitKb);
    ASSERT_FALSE(next.timedOut);
    EXPECT_EQ(next.exitCode, 0) << next.out;
    EXPECT_NE(answer(next, 1).find(F3), std::string::npos);
    const std::string stopped = answer(next, 2);
    EXPECT_EQ(stopped.substr(stopped.size() < tooLong.size() ? 0 : stopped.size() - tooLong.size()), tooLong);
    EXPECT_NE(answer(next, 3).find("BLACK TO MOVE  No# 1"), std::string::npos) << answer(next, 3);
    EXPECT_EQ(answer(next, 3).find(F3), std::string::npos);
    EXPECT_EQ(answer(next, 4), "Error - No more games in database.\n");
    EXPECT_NE(answer(next, 5).find(tooLong), std::string::npos) << answer(next, 5);
    EXPECT_FALSE(fileExists(dir + "/b.bin"));
    const std::string log = readFile(dir + "/error.log");
    EXPECT_NE(log.find("MOVE NO#: 0     e2e4               [lineno=5]\n====> RESULT e4\n"
                       "PARSE-FEHLER\nlineno    = 5\n-> Token longer than 1048576 characters.\n"),
              std::string::npos)
        << log;
    ::unlink((dir + "/big.pgn").c_str());
    ::unlink((dir + "/second.pgn").c_str());
}
